#pragma once
// What the child holds for each page session: the messages waiting for its event stream, the
// large replies (parcels) waiting to be fetched, and which stream of the session is the open one.
//
// Every message gets an event id; a stream that reconnects names the last id it received and
// resumes after it, so nothing is lost while the page reconnects. A session keeps its most recent
// messages (at most Capacity); besides, once its messages hold more than ByteBudget bytes,
// messages that a stream has already sent are let go, oldest first.
//
// Over everything, the bounds of Limits hold: all sessions' messages and parcels together hold
// at most TotalBytes (the oldest of them, of any session, go first), a parcel is kept until it is
// fetched or ParcelLife has passed, a session without an open stream is dropped once it was idle
// for SessionIdle, and at most Sessions sessions and Streams open streams exist (a new one ends
// the least recently used session, or the oldest stream; sessions that no message reached go
// first, as anybody can name a session but only the host posts to the page's). A new stream of a
// session ends the session's earlier one.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VelmoraBundle::childapp {

struct SessionMessage {
    std::uint64_t Sequence = 0; // 1, 2, 3, … within the session
    std::string EventId;        // the id the event stream shows
    std::shared_ptr<const std::string> Text;
    std::uint64_t Age = 0; // order of arrival over all sessions
};

// A large reply's body, served once by its own address.
struct Parcel {
    std::shared_ptr<const std::string> Content;
    std::string MediaType;
};

struct SessionLimits {
    std::size_t TotalBytes = 256 * 1024 * 1024;
    // More sessions than streams, so that a session whose page streams is never dropped for room.
    std::size_t Sessions = 256;
    std::size_t Streams = 128;
    std::chrono::seconds ParcelLife{60};
    std::chrono::seconds SessionIdle{600};
};

class SessionMessages {
public:
    static constexpr std::size_t DefaultCapacity = 1000;
    static constexpr std::size_t DefaultByteBudget = 16 * 1024 * 1024;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The event ids carry a mark of this instance, so that an id from an earlier run of the
    // program (a page that kept it across a restart of the child) counts as no id at all.
    explicit SessionMessages(std::size_t capacity = DefaultCapacity,
                             std::size_t byteBudget = DefaultByteBudget, SessionLimits limits = {});

    void Append(const std::string& session, std::string text);

    // Keeps a parcel for the session; returns the token of its address (unguessable).
    std::string AddParcel(const std::string& session, Parcel parcel);
    // The parcel, which is no longer kept from here on; nothing for an unknown or expired token.
    std::optional<Parcel> TakeParcel(const std::string& session, const std::string& token);

    // The sequence number after which a stream resumes: the one an event id of this instance
    // names, or 0 (from the first kept message) for an empty, foreign or malformed id.
    std::uint64_t ResumePoint(const std::string& eventId) const;

    // A stream of the session opens; any earlier stream of the session ends. Returns its ticket.
    std::uint64_t OpenStream(const std::string& session);
    // The stream has gone (its page left, or it was ended).
    void CloseStream(std::uint64_t ticket);

    struct Wait {
        std::vector<SessionMessage> Messages;
        bool Ended = false; // the stream was ended: by a newer one, the stream bound, or Shutdown
    };
    // The session's messages after the sequence number, waiting up to the time-out for the first
    // one to arrive. Empty after the time-out; Ended once the stream should end.
    Wait WaitAfter(const std::string& session, std::uint64_t after, std::chrono::milliseconds timeout,
                   std::uint64_t ticket);
    // The same for a caller that holds no stream ticket.
    std::vector<SessionMessage> WaitAfter(const std::string& session, std::uint64_t after,
                                          std::chrono::milliseconds timeout);

    // A stream has written everything up to the sequence number.
    void MarkSent(const std::string& session, std::uint64_t sequence);

    // Wakes every waiting stream for good.
    void Shutdown();
    bool IsShutDown() const;

    // The bytes of messages and parcels held now, over all sessions.
    std::size_t HeldBytes() const;
    std::size_t SessionCount() const;

    // The clock of the idle and parcel times; tests replace it.
    void SetClock(Clock clock);

private:
    struct HeldParcel {
        Parcel Item;
        std::uint64_t Age = 0;
        std::chrono::steady_clock::time_point Added;
    };
    struct Queue {
        std::deque<SessionMessage> Messages;
        std::map<std::string, HeldParcel> Parcels;
        std::uint64_t LastSequence = 0;
        std::uint64_t SentUpTo = 0;
        std::size_t Bytes = 0;    // of Messages
        std::uint64_t Stream = 0; // ticket of the open stream, 0 for none
        std::chrono::steady_clock::time_point LastUsed;
    };
    Queue& queueFor(const std::string& session);
    void trim(Queue& queue);
    void trimTotal();
    void sweep();
    void drop(std::map<std::string, Queue>::iterator queue);
    bool streamOpen(std::uint64_t ticket) const;

    const std::size_t capacity;
    const std::size_t byteBudget;
    const SessionLimits limits;
    const std::string instanceMark;
    Clock clock;
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::map<std::string, Queue> queues;
    std::map<std::uint64_t, std::string> streams; // open streams by ticket: oldest first
    std::uint64_t nextTicket = 1;
    std::uint64_t nextAge = 1;
    std::size_t heldBytes = 0;
    bool shutDown = false;
};

} // namespace VelmoraBundle::childapp
