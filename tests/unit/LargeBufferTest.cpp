// Work shared out to threads: every share runs once, and a failing share comes back to the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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
