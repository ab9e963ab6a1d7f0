// Benchmark figures of the commands.
#include "bench/bench.h"
