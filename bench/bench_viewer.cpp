// Benchmark figures of the viewer.
#include "bench/bench.h"
