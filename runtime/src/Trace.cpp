// The call trace: records of the API calls made while it is enabled.

#include "RuntimeInternal.h"

#include "qclqcrrt79/qxRuntimeTools.h"

#include <mutex>
#include <new>
#include <vector>

namespace qclqcrrt79::detail {

std::atomic<bool> g_traceEnabled{false};

namespace {

std::mutex g_traceMutex;
bool g_traceLost = false;  // a record could not be kept; guarded by g_traceMutex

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
    try {
        records().push_back(qxTraceRecord{function, array, pointer, value});
    } catch (const std::bad_alloc&) {
        // The call itself goes on; the trace keeps the records it could hold.
        g_traceLost = true;
    }
}

}  // namespace qclqcrrt79::detail

using namespace qclqcrrt79::detail;

extern "C" {

void qxTraceEnable(bool enabled)
{
    g_traceEnabled.store(enabled, std::memory_order_relaxed);
}

bool qxTraceEnabled(void)
{
    return g_traceEnabled.load(std::memory_order_relaxed);
}

void qxTraceClear(void)
{
    const std::lock_guard lock(g_traceMutex);
    records().clear();
    g_traceLost = false;
}

bool qxTraceComplete(void)
{
    const std::lock_guard lock(g_traceMutex);
    return !g_traceLost;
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
