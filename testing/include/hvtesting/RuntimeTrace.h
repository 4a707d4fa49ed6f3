// The runtime's call trace as a list of records, and a test fixture that
// checks that nothing leaked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qclqcrrt79/qxRuntimeTools.h>

namespace hvtesting {

// Records runtime calls from construction until destruction or stop().
class TraceScope {
public:
    TraceScope()
    {
        qxTraceClear();
        qxTraceEnable(true);
    }
    ~TraceScope() { stop(); }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    void stop() { qxTraceEnable(false); }

    std::vector<qxTraceRecord> records() const
    {
        std::vector<qxTraceRecord> result(qxTraceCount());
        for (std::size_t i = 0; i < result.size(); ++i)
            qxTraceGet(i, &result[i]);
        return result;
    }

    // Function names in call order.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> names;
        for (const qxTraceRecord& record : records())
            names.emplace_back(record.function);
        return names;
    }

    // Function names of the calls whose name contains "Set".
    std::vector<std::string> setterCalls() const
    {
        std::vector<std::string> names;
        for (const std::string& name : calls())
            if (name.find("Set") != std::string::npos)
                names.push_back(name);
        return names;
    }
};

// Fails a test that leaves runtime arrays or allocator blocks behind, and
// resets the runtime's diagnostics around each test.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qxFailAllocation(-1);
        qxSetMovingRealloc(false);
        m_arrays = qxLiveArrayCount();
        m_blocks = qxLiveBlockCount();
    }

    void TearDown() override
    {
        qxFailAllocation(-1);
        qxSetMovingRealloc(false);
        qxTraceEnable(false);
        EXPECT_EQ(qxLiveArrayCount(), m_arrays) << "runtime arrays leaked";
        EXPECT_EQ(qxLiveBlockCount(), m_blocks) << "allocator blocks leaked";
    }

private:
    std::int64_t m_arrays = 0;
    std::int64_t m_blocks = 0;
};

} // namespace hvtesting
