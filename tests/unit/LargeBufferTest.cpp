// Work shared out to threads: every share runs once, and a failing share comes back to the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "storage/LargeBuffer.h"

using namespace VelmoraBundle;

namespace {

TEST(LargeBuffer, EveryShareRunsOnceAndTheFirstFailureComesBack) {
    for (std::size_t shares : {0, 1, 3, 8}) {
        std::vector<std::atomic<int>> runs(shares);
        RunInShares(shares, [&](std::size_t share) { ++runs[share]; });
        for (std::size_t share = 0; share < shares; ++share) {
            EXPECT_EQ(runs[share], 1) << shares << " " << share;
        }
    }
    std::atomic<int> ran{0};
    try {
        RunInShares(4, [&](std::size_t share) {
            ++ran;
            if (share >= 2) {
                throw std::runtime_error("share " + std::to_string(share));
            }
        });
        ADD_FAILURE() << "no failure came back";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "share 2");
    }
    EXPECT_EQ(ran, 4);
}

// Shares that share out again run their inner shares on their own thread, each once and in order.
TEST(LargeBuffer, SharesInsideASharePutNoThreadsOnTop) {
    std::vector<std::vector<std::thread::id>> inner(4);
    std::vector<std::vector<std::size_t>> order(4);
    std::vector<std::thread::id> outer(4);
    RunInShares(4, [&](std::size_t share) {
        outer[share] = std::this_thread::get_id();
        RunInShares(3, [&](std::size_t part) {
            inner[share].push_back(std::this_thread::get_id());
            order[share].push_back(part);
        });
    });
    for (std::size_t share = 0; share < 4; ++share) {
        EXPECT_EQ(order[share], (std::vector<std::size_t>{0, 1, 2}));
        EXPECT_EQ(inner[share], std::vector<std::thread::id>(3, outer[share]));
    }
    // Outside a share again, work is shared out as before.
    std::vector<std::thread::id> after(2);
    RunInShares(2, [&](std::size_t share) { after[share] = std::this_thread::get_id(); });
    EXPECT_NE(after[0], after[1]);
}

TEST(LargeBuffer, PopulatingKeepsWhatTheBufferHolds) {
    std::string text(16 << 20, 'x');
    text.resize(8 << 20);
    text.shrink_to_fit();
    std::string reserved = "kept";
    ReserveLarge(reserved, 32 << 20);
    EXPECT_EQ(reserved, "kept");
    EXPECT_GE(reserved.capacity(), std::size_t{32 << 20});
    PopulateForWriting(text.data(), text.size());
    EXPECT_EQ(text, std::string(8 << 20, 'x'));
}

} // namespace
