// The entries the dense model does not shadow, checked against those it does:
// each typed entry on one twin of the starting array, the element or batch
// entries it stands for on the other; stale and foreign handles; the error
// detail; batches too wide to sort packed; exports large enough to stream.
#pragma once

#include <optional>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "model/Harness.h"

namespace hvfuzz {

// Decodes typed operations from in and runs them; the first disagreement.
std::optional<std::string> runTypedCase(const hvrel::StartingArray& setup, FuzzedDataProvider& in);

} // namespace hvfuzz
