// The native benchmarks of the three workloads.
//
//   hv_native_bench [--hv_smoke] [--hv_single_iteration] [Google Benchmark flags]
//
// --hv_smoke runs every benchmark at a tiny size, to keep the harness
// building and running; the figures it prints mean nothing.
// --hv_single_iteration runs one iteration of each, for instruction counts
// under callgrind (--collect-atstart=no: the read loops switch collection on).
#include <cstring>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <benchmark/benchmark.h>

#include "Registry.h"

int main(int argc, char** argv)
{
    bool smoke = false;
    bool singleIteration = false;
    std::vector<char*> args;
    for (int k = 0; k < argc; ++k) {
        if (std::strcmp(argv[k], "--hv_smoke") == 0)
            smoke = true;
        else if (std::strcmp(argv[k], "--hv_single_iteration") == 0)
            singleIteration = true;
        else
            args.push_back(argv[k]);
    }
    int count = static_cast<int>(args.size());

    hvbench::Sizes sizes = smoke ? hvbench::smokeSizes() : hvbench::fullSizes();
    sizes.singleIteration = singleIteration;
    hvbench::registerReadBenchmarks(sizes);
    hvbench::registerInsertBenchmarks(sizes);
    hvbench::registerBatchInsertBenchmarks(sizes);
    hvbench::registerBatchSortBenchmarks(sizes);
    hvbench::registerExportBenchmarks(sizes);
    hvbench::registerViewBenchmarks(sizes);
    hvbench::registerAssemblyBenchmarks(sizes);
    hvbench::registerLargeBatchMemoryBenchmarks(sizes);

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    benchmark::AddCustomContext("hv_size", smoke ? "smoke" : "full");
    benchmark::AddCustomContext("eigen_version", std::to_string(EIGEN_WORLD_VERSION) + "." +
                                                     std::to_string(EIGEN_MAJOR_VERSION) + "." +
                                                     std::to_string(EIGEN_MINOR_VERSION));
    benchmark::AddCustomContext("compiler", __VERSION__);
    benchmark::AddCustomContext("w1_fingerprint", std::to_string(hvbench::readFingerprint(sizes)));
    benchmark::AddCustomContext("w2_fingerprint", std::to_string(hvbench::insertFingerprint(sizes)));
    benchmark::AddCustomContext("w3_fingerprint", std::to_string(hvbench::exportFingerprint(sizes)));
    for (const auto& [key, value] : hvbench::insertFacts(sizes))
        benchmark::AddCustomContext(key, value);
    for (const auto& [key, value] : hvbench::batchInsertFacts(sizes))
        benchmark::AddCustomContext(key, value);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
