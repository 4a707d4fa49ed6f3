// The call trace: records of the API calls made while it is enabled.

#include "RuntimeInternal.h"

#include "qclqcrrt79/qxRuntimeTools.h"

#include <mutex>
#include <vector>

namespace qclqcrrt79::detail {

std::atomic<bool> g_traceEnabled{false};

namespace {

std::mutex g_traceMutex;

// Never destroyed, so that calls made during static destruction stay safe.
std::vector<qxTraceRecord>& records()
{
    static auto* storage = new std::vector<qxTraceRecord>();
    return *storage;
}

}  // namespace

void appendTrace(const char* function, const qxArray_tag* array, const void* pointer,
                 uint64_t value) noexcept
{
    const std::lock_guard lock(g_traceMutex);
    records().push_back(qxTraceRecord{function, array, pointer, value});
}

}  // namespace qclqcrrt79::detail

using namespace qclqcrrt79::detail;

extern "C" {

void qxTraceEnable(bool enabled)
{
    g_traceEnabled.store(enabled, std::memory_order_relaxed);
}

void qxTraceClear(void)
{
    const std::lock_guard lock(g_traceMutex);
    records().clear();
}

size_t qxTraceCount(void)
{
    const std::lock_guard lock(g_traceMutex);
    return records().size();
}

bool qxTraceGet(size_t i, qxTraceRecord* record)
{
    const std::lock_guard lock(g_traceMutex);
    if (record == nullptr || i >= records().size())
        return false;
    *record = records()[i];
    return true;
}

}  // extern "C"
