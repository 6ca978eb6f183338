// The bounds of what the child holds: streams, parcels, idle sessions and the total of bytes.
#include <gtest/gtest.h>

#include "childapp/SessionMessages.h"

using namespace VelmoraBundle::childapp;
using namespace std::chrono_literals;

namespace {

// The limits are, in order, 100 bytes in total, 3 sessions, 2 streams, 60 seconds for a parcel and
// 600 seconds for an idle session. The two values of 1000 given to the queue itself are large
// enough that only these limits act in the tests.
struct Limited : ::testing::Test {
    std::chrono::steady_clock::time_point now{};
    SessionLimits limits{100, 3, 2, 60s, 600s};
    SessionMessages messages{1000, 1000, limits};
    void SetUp() override {
        // Time moves only when a test changes `now`, so expiry is tested without waiting.
        messages.SetClock([this] { return now; });
    }
    Parcel parcel(std::size_t size) { return {std::make_shared<const std::string>(size, 'p'), "text/plain"}; }
    // A wait of zero returns at once, which turns WaitAfter into a plain question about whether
    // the ticket's stream has ended.
    bool ended(std::uint64_t ticket, const std::string& session) {
        return messages.WaitAfter(session, 0, 0ms, ticket).Ended;
    }
};

TEST_F(Limited, ANewStreamEndsTheSessionsEarlierOneAndTheStreamBoundEndsTheOldest) {
    const auto first = messages.OpenStream("a");
    const auto second = messages.OpenStream("a");
    EXPECT_TRUE(ended(first, "a"));
    EXPECT_FALSE(ended(second, "a"));
    const auto other = messages.OpenStream("b");
    // Open at this point are the second stream of "a" and the one of "b". The former is older, so
    // it makes room for "c".
    const auto third = messages.OpenStream("c"); // over the bound of two
    EXPECT_TRUE(ended(second, "a"));
    EXPECT_FALSE(ended(other, "b"));
    EXPECT_FALSE(ended(third, "c"));
    messages.CloseStream(other);
    EXPECT_TRUE(ended(other, "b"));
}

TEST_F(Limited, AParcelIsTakenOnceAndExpires) {
    const auto token = messages.AddParcel("a", parcel(10));
    const auto later = messages.AddParcel("a", parcel(10));
    // Asking from another session fails and must not use the parcel up, since its owner takes it
    // on the next line.
    EXPECT_FALSE(messages.TakeParcel("b", token));
    ASSERT_TRUE(messages.TakeParcel("a", token));
    EXPECT_FALSE(messages.TakeParcel("a", token));
    // 61 seconds is just past the parcel's 60. The refused take also leaves no bytes counted, so
    // an expired parcel does not go on using up the total.
    now += 61s;
    EXPECT_FALSE(messages.TakeParcel("a", later));
    EXPECT_EQ(messages.HeldBytes(), 0u);
}

TEST_F(Limited, OverTheTotalTheOldestOfAnySessionGoesFirst) {
    // Age counts across sessions and across both kinds of content. The sums run 40 + 30 + 50 =
    // 120, down to 80 without the old parcel, then 110 with the message of "c", and 80 again
    // without that of "b". The 50-byte parcel is younger than both and stays.
    const auto oldParcel = messages.AddParcel("a", parcel(40));
    messages.Append("b", std::string(30, 'm'));
    const auto newParcel = messages.AddParcel("a", parcel(50)); // 120 > 100: the old parcel goes
    EXPECT_FALSE(messages.TakeParcel("a", oldParcel));
    EXPECT_EQ(messages.WaitAfter("b", 0, 0ms).size(), 1u);
    messages.Append("c", std::string(30, 'm')); // 110: b's message goes
    EXPECT_TRUE(messages.WaitAfter("b", 0, 0ms).empty());
    EXPECT_LE(messages.HeldBytes(), 100u);
    EXPECT_TRUE(messages.TakeParcel("a", newParcel));
}

TEST_F(Limited, IdleSessionsWithoutAStreamAreDroppedAndTheSessionBoundTakesTheLeastUsed) {
    messages.Append("idle", "x");
    const auto ticket = messages.OpenStream("watched");
    messages.Append("watched", "y");
    // One second past the idle limit of 600. Both sessions were last appended to at the start, and
    // only the open stream keeps "watched" alive.
    now += 601s;
    messages.Append("new", "z");
    EXPECT_TRUE(messages.WaitAfter("idle", 0, 0ms).empty());
    EXPECT_EQ(messages.WaitAfter("watched", 0, 0ms, ticket).Messages.size(), 1u);
    now += 1s;
    messages.Append("new", "z");
    messages.Append("third", "t");  // three sessions now: the bound
    // "watched" was used even earlier than "new", but its open stream exempts it. The count stays
    // at 3, with "watched", "third" and "fourth" left.
    messages.Append("fourth", "f"); // "new" was used longest ago of those without a stream
    EXPECT_EQ(messages.SessionCount(), 3u);
    EXPECT_TRUE(messages.WaitAfter("new", 0, 0ms).empty());
    EXPECT_FALSE(ended(ticket, "watched"));
}

} // namespace
