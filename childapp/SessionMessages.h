#pragma once
// The messages waiting for each page session, handed out in order to its event stream.
//
// Every message gets an event id; a stream that reconnects names the last id it received and
// resumes after it, so nothing is lost while the page reconnects. A session keeps its most recent
// messages (at most Capacity); besides, once it holds more than ByteBudget bytes, messages that
// a stream has already sent are let go, oldest first. A message no stream has sent yet is dropped
// only by the Capacity bound.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VelmoraBundle::childapp {

struct SessionMessage {
    std::uint64_t Sequence = 0; // 1, 2, 3, … within the session
    std::string EventId;        // the id the event stream shows
    std::shared_ptr<const std::string> Text;
};

class SessionMessages {
public:
    static constexpr std::size_t DefaultCapacity = 1000;
    static constexpr std::size_t DefaultByteBudget = 64 * 1024 * 1024;

    // The event ids carry a mark of this instance, so that an id from an earlier run of the
    // program (a page that kept it across a restart of the child) counts as no id at all.
    explicit SessionMessages(std::size_t capacity = DefaultCapacity,
                             std::size_t byteBudget = DefaultByteBudget);

    void Append(const std::string& session, std::string text);

    // The sequence number after which a stream resumes: the one an event id of this instance
    // names, or 0 (from the first kept message) for an empty, foreign or malformed id.
    std::uint64_t ResumePoint(const std::string& eventId) const;

    // The session's messages after the sequence number, waiting up to the time-out for the first
    // one to arrive. Empty after the time-out or once Shutdown was called.
    std::vector<SessionMessage> WaitAfter(const std::string& session, std::uint64_t after,
                                          std::chrono::milliseconds timeout);

    // A stream has written everything up to the sequence number.
    void MarkSent(const std::string& session, std::uint64_t sequence);

    // Wakes every waiting stream for good.
    void Shutdown();
    bool IsShutDown() const;

private:
    struct Queue {
        std::deque<SessionMessage> Messages;
        std::uint64_t LastSequence = 0;
        std::uint64_t SentUpTo = 0;
        std::size_t Bytes = 0;
    };
    void trim(Queue& queue);

    const std::size_t capacity;
    const std::size_t byteBudget;
    const std::string instanceMark;
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::map<std::string, Queue> queues;
    bool shutDown = false;
};

} // namespace VelmoraBundle::childapp
