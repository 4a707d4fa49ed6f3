// Marks the timed loop of a benchmark for callgrind run with
// --collect-atstart=no, so that instruction counts cover the work measured
// and nothing of building the inputs. Outside valgrind it does nothing.
#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define HV_BENCH_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define HV_BENCH_TOGGLE_COLLECT() ((void)0)
#endif

namespace hvbench {

class CollectedRegion {
public:
    CollectedRegion() { HV_BENCH_TOGGLE_COLLECT(); }
    ~CollectedRegion() { HV_BENCH_TOGGLE_COLLECT(); }
    CollectedRegion(const CollectedRegion&) = delete;
    CollectedRegion& operator=(const CollectedRegion&) = delete;
};

} // namespace hvbench
