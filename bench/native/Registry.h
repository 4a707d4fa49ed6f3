// Registration of the workloads' benchmarks, and the facts reported beside them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Workloads.h"

namespace hvbench {

void registerReadBenchmarks(const Sizes& sizes);
void registerInsertBenchmarks(const Sizes& sizes);
void registerExportBenchmarks(const Sizes& sizes);
void registerBatchInsertBenchmarks(const Sizes& sizes);
void registerBatchSortBenchmarks(const Sizes& sizes);
void registerViewBenchmarks(const Sizes& sizes);
void registerAssemblyBenchmarks(const Sizes& sizes);
void registerLargeBatchMemoryBenchmarks(const Sizes& sizes);

// Capacities, reallocations and validity of one insertion run through the project.
std::map<std::string, std::string> insertFacts(const Sizes& sizes);

// Capacities and contents after the batch writes of W2b, and the batches' fingerprint.
std::map<std::string, std::string> batchInsertFacts(const Sizes& sizes);

// Fingerprints of the positions each workload uses, to compare across harnesses.
std::uint64_t readFingerprint(const Sizes& sizes);
std::uint64_t insertFingerprint(const Sizes& sizes);
std::uint64_t exportFingerprint(const Sizes& sizes);

} // namespace hvbench
