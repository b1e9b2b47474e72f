#include "job/Blocks.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// Three threads share the items: each item is done once, only the calling
// thread tells the progress, a "stop" ends every thread with the block it is
// in, and a failure on another thread comes back to the caller. The threads
// wait for each other's steps, never for time.
TEST(RunInBlocks, ItemsOnceProgressOnTheCallerAndStopAndFailureForEveryThread)
{
    const std::thread::id caller = std::this_thread::get_id();
    // Until a step of another thread (or a limit that only ends a test that
    // would wait for ever).
    auto waitFor = [](const std::atomic<bool>& step) {
        for (int ms = 0; !step && ms < 60000; ++ms)
            std::this_thread::sleep_for(1ms);
    };
    std::vector<std::atomic<int>> done(1000);
    std::atomic<bool> spentElsewhere{false}, helped{false}, told{false};
    int64_t spent = 0;
    // The caller's first block waits for a helper's, which waits for the
    // caller to have told its work: both kinds of thread do blocks.
    RunInBlocks(
        done.size(), 3,
        [&] {
            return [&](size_t from, size_t to) {
                for (size_t i = from; i < to; ++i)
                    ++done[i];
                if (std::this_thread::get_id() == caller) {
                    waitFor(helped);
                } else {
                    helped = true;
                    waitFor(told);
                }
                return static_cast<int64_t>(to - from);
            };
        },
        [&](int64_t work) {
            spentElsewhere = spentElsewhere || std::this_thread::get_id() != caller;
            spent += work;
            told = true;
            return true;
        });
    for (size_t i = 0; i < done.size(); ++i)
        ASSERT_EQ(done[i], 1) << "item " << i;
    EXPECT_TRUE(helped);
    EXPECT_FALSE(spentElsewhere);
    EXPECT_GT(spent, 0);

    // The caller's first block says stop; a helper's block ends only once
    // the caller has left its own work (its body is gone), so the stop is
    // in force when the helper looks for the next block (1000 items make 13
    // blocks of 83).
    std::atomic<int> blocks{0};
    std::atomic<bool> callerLeft{false};
    RunInBlocks(
        1000, 3,
        [&] {
            const bool calling = std::this_thread::get_id() == caller;
            const std::shared_ptr<void> leaving(nullptr, [&callerLeft, calling](void*) {
                if (calling)
                    callerLeft = true;
            });
            return [&, leaving, calling](size_t, size_t) {
                ++blocks;
                if (!calling)
                    waitFor(callerLeft);
                return int64_t{1};
            };
        },
        [&](int64_t) { return false; });
    EXPECT_TRUE(callerLeft);
    EXPECT_LE(blocks, 3) << "each thread ends with the block it is in";

    // The caller waits in its block for a helper to fail.
    std::atomic<bool> failed{false};
    EXPECT_THROW(RunInBlocks(
                     1000, 3,
                     [&] {
                         return [&](size_t, size_t) {
                             if (std::this_thread::get_id() != caller) {
                                 failed = true;
                                 throw std::runtime_error("no memory");
                             }
                             for (int ms = 0; !failed && ms < 5000; ++ms)
                                 std::this_thread::sleep_for(1ms);
                             return int64_t{1};
                         };
                     },
                     [](int64_t) { return true; }),
                 std::runtime_error);
}
