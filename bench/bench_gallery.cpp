// Benchmark figures of the gallery.
#include "bench/bench.h"
