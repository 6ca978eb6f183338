// The child's queue of messages per page session, which its event streams read.
#include <gtest/gtest.h>

#include <thread>

#include "childapp/SessionMessages.h"

using namespace VelmoraBundle::childapp;
using namespace std::chrono_literals;

namespace {

// Copies out the texts so that they can be compared by value, as each message holds its text
// behind a pointer. That pointer must not be null.
std::vector<std::string> texts(const std::vector<SessionMessage>& messages) {
    std::vector<std::string> found;
    for (const auto& message : messages) {
        found.push_back(*message.Text);
    }
    return found;
}

TEST(ChildSessionMessages, HandsOutEachSessionsMessagesInOrder) {
    SessionMessages messages;
    messages.Append("a", "1");
    messages.Append("b", "x");
    messages.Append("a", "2");
    // WaitAfter returns the messages whose sequence is above the given one, so 0 asks for
    // everything kept. The zero timeout makes it return at once.
    const auto first = messages.WaitAfter("a", 0, 0ms);
    EXPECT_EQ(texts(first), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(texts(messages.WaitAfter("b", 0, 0ms)), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(messages.WaitAfter("a", first.back().Sequence, 0ms).empty());
    // An unknown session gives an empty result, not an error.
    EXPECT_TRUE(messages.WaitAfter("nobody", 0, 0ms).empty());
}

TEST(ChildSessionMessages, AReconnectingStreamResumesAfterItsLastEvent) {
    SessionMessages messages;
    messages.Append("s", "1");
    messages.Append("s", "2");
    const auto sent = messages.WaitAfter("s", 0, 0ms);
    // Both messages were handed out, but only the first is marked as sent. Resuming goes by the
    // event id the client saw last, so "2" is delivered again and not lost.
    messages.MarkSent("s", sent.front().Sequence); // the stream broke after the first
    messages.Append("s", "3");
    const auto resumed = messages.WaitAfter("s", messages.ResumePoint(sent.front().EventId), 0ms);
    EXPECT_EQ(texts(resumed), (std::vector<std::string>{"2", "3"}));
}

TEST(ChildSessionMessages, IdsOfAnotherRunOrMalformedOnesStartFromTheFirstKeptMessage) {
    SessionMessages earlier;
    earlier.Append("s", "old");
    // This message is the first of its queue, as is the one of the later run, so the sequence
    // cannot tell the two ids apart. Only the part of the id that belongs to the run can.
    const std::string foreign = earlier.WaitAfter("s", 0, 0ms).front().EventId;
    SessionMessages messages;
    messages.Append("s", "1");
    const std::string own = messages.WaitAfter("s", 0, 0ms).front().EventId;
    // Besides the foreign id, these are an empty one, one without the right form, one with a
    // trailing character and one cut off right after its dash. Each must give 0, because a guessed
    // position could skip messages the client has not seen.
    for (const std::string& id :
         {foreign, std::string(), std::string("garbage"), own + "x", own.substr(0, own.find('-') + 1)}) {
        EXPECT_EQ(messages.ResumePoint(id), 0u) << id;
    }
    EXPECT_EQ(messages.ResumePoint(own), 1u);
}

TEST(ChildSessionMessages, KeepsAtMostItsCapacityNewestFirst) {
    // With room for three, the fourth and fifth message push out "1" and "2". What remains still
    // comes back oldest first.
    SessionMessages messages(3);
    for (int i = 1; i <= 5; ++i) {
        messages.Append("s", std::to_string(i));
    }
    EXPECT_EQ(texts(messages.WaitAfter("s", 0, 0ms)), (std::vector<std::string>{"3", "4", "5"}));
}

TEST(ChildSessionMessages, OverTheByteBudgetOnlySentMessagesAreLetGo) {
    SessionMessages messages(100, 10);
    messages.Append("s", "aaaaaa");
    messages.Append("s", "bbbbbb"); // 12 bytes, but neither was sent: both stay
    EXPECT_EQ(messages.WaitAfter("s", 0, 0ms).size(), 2u);
    // Now the first message may go: the 12 bytes held are over the budget of 10, and dropping its
    // 6 leaves 6.
    messages.MarkSent("s", 1);
    EXPECT_EQ(texts(messages.WaitAfter("s", 0, 0ms)), (std::vector<std::string>{"bbbbbb"}));
}

TEST(ChildSessionMessages, AWaitingStreamWakesForANewMessageAndForShutdown) {
    SessionMessages messages;
    // The delay is there so that the reader is normally already blocked when the message arrives.
    // Should the append win the race, the wait finds the message at once and the test still holds.
    std::thread poster([&] {
        std::this_thread::sleep_for(50ms);
        messages.Append("s", "late");
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(texts(messages.WaitAfter("s", 0, 10s)), (std::vector<std::string>{"late"}));
    // Half the timeout of 10 seconds tells a wake-up by the message from a wait that ran out, with
    // ample room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Destroying a thread that was not joined ends the program, and this one also uses the local
    // queue by reference.
    poster.join();

    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        messages.Shutdown();
    });
    // "late" has sequence 1, so asking after 1 finds nothing, and it is the shutdown that has to
    // end this wait early.
    EXPECT_TRUE(messages.WaitAfter("s", 1, 10s).empty());
    EXPECT_TRUE(messages.IsShutDown());
    stopper.join();
}

} // namespace
