/*
 * Keeps messages and parcels per session behind one mutex, with one condition variable that wakes
 * waiting streams. Adding an item finds or makes the session's queue, stores the item and trims. A
 * stream takes a ticket from OpenStream, waits with WaitAfter, reports progress with MarkSent and
 * gives the ticket back to CloseStream. heldBytes must match the sizes of all held items, so each
 * removal subtracts what it drops. The private helpers lock nothing themselves and expect the
 * mutex to be held.
 */
#include "childapp/SessionMessages.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <random>

namespace VelmoraBundle::childapp {

namespace {

// Each word gives eight digits, lowest four bits first: 0x1234abcd becomes "dcba4321".
std::string randomHex(int words) {
    std::random_device random;
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < words; ++i) {
        const unsigned value = random();
        for (int shift = 0; shift < 32; shift += 4) {
            text += hex[(value >> shift) & 0xF];
        }
    }
    return text;
}

} // namespace

// A capacity of 0 becomes 1, so that trim's count limit leaves the newest message in place.
SessionMessages::SessionMessages(std::size_t capacity, std::size_t byteBudget, SessionLimits limits)
    : capacity(capacity == 0 ? 1 : capacity), byteBudget(byteBudget), limits(limits),
      instanceMark(randomHex(2)), clock([] { return std::chrono::steady_clock::now(); }) {}

// Finds or makes the session's queue and marks it used now. Sweeping comes first, so that expired
// sessions free their places before a live one is evicted. The reference survives changes to other
// map entries, but not the drop of this session.
SessionMessages::Queue& SessionMessages::queueFor(const std::string& session) {
    sweep();
    auto found = queues.find(session);
    if (found == queues.end()) {
        // Room for a new session: the one used longest ago goes, preferably one without a page,
        // and then one the host never posted to (anybody can name sessions; only the page's own
        // has the host's posts).
        while (!queues.empty() && queues.size() >= limits.Sessions) {
            auto oldest = queues.end();
            for (auto queue = queues.begin(); queue != queues.end(); ++queue) {
                // Example: A has a stream, B was posted to and last used 5 s ago, C was never
                // posted to and last used 1 s ago. C goes first, then B, then A; time decides only
                // between equals.
                const auto better = [&] {
                    if (oldest == queues.end()) {
                        return true;
                    }
                    const bool streaming = queue->second.Stream != 0;
                    const bool oldestStreaming = oldest->second.Stream != 0;
                    if (streaming != oldestStreaming) {
                        return !streaming;
                    }
                    const bool posted = queue->second.LastSequence > 0;
                    const bool oldestPosted = oldest->second.LastSequence > 0;
                    if (posted != oldestPosted) {
                        return !posted;
                    }
                    return queue->second.LastUsed < oldest->second.LastUsed;
                };
                if (better()) {
                    oldest = queue;
                }
            }
            drop(oldest);
        }
        found = queues.emplace(session, Queue{}).first;
    }
    found->second.LastUsed = clock();
    return found->second;
}

// Takes the session's bytes and stream ticket out of the shared totals before erasing it; without
// its ticket, the stream counts as ended in streamOpen.
void SessionMessages::drop(std::map<std::string, Queue>::iterator queue) {
    for (const SessionMessage& message : queue->second.Messages) {
        heldBytes -= message.Text->size();
    }
    for (const auto& [token, parcel] : queue->second.Parcels) {
        heldBytes -= parcel.Item.Content->size();
    }
    if (queue->second.Stream != 0) {
        streams.erase(queue->second.Stream);
    }
    queues.erase(queue);
}

// Expiry has no timer: it takes effect when queueFor or TakeParcel calls this. An item exactly at
// its limit is still kept. Parcels expire even in sessions whose stream is open.
void SessionMessages::sweep() {
    const auto now = clock();
    for (auto queue = queues.begin(); queue != queues.end();) {
        for (auto parcel = queue->second.Parcels.begin(); parcel != queue->second.Parcels.end();) {
            if (now - parcel->second.Added > limits.ParcelLife) {
                heldBytes -= parcel->second.Item.Content->size();
                parcel = queue->second.Parcels.erase(parcel);
            } else {
                ++parcel;
            }
        }
        // Steps on before the drop, which invalidates the iterator of the erased session.
        const auto current = queue++;
        if (current->second.Stream == 0 && now - current->second.LastUsed > limits.SessionIdle) {
            drop(current);
        }
    }
}

void SessionMessages::Append(const std::string& session, std::string text) {
    {
        std::lock_guard lock(mutex);
        Queue& queue = queueFor(session);
        SessionMessage message;
        // Numbers start at 1, so that 0 can mean "before the first message" in WaitAfter and
        // ResumePoint.
        message.Sequence = ++queue.LastSequence;
        message.EventId = instanceMark + "-" + std::to_string(message.Sequence);
        message.Age = nextAge++;
        queue.Bytes += text.size();
        heldBytes += text.size();
        message.Text = std::make_shared<const std::string>(std::move(text));
        queue.Messages.push_back(std::move(message));
        trim(queue);
        trimTotal();
    }
    // Waiters of all sessions share this condition variable, so waking just one could reach the
    // wrong session.
    arrived.notify_all();
}

// Content must not be null, since its size is read. A parcel that alone exceeds TotalBytes does
// not survive trimTotal; TakeParcel then finds nothing for its token.
std::string SessionMessages::AddParcel(const std::string& session, Parcel parcel) {
    std::lock_guard lock(mutex);
    Queue& queue = queueFor(session);
    const std::string token = randomHex(4);
    heldBytes += parcel.Content->size();
    queue.Parcels[token] = HeldParcel{std::move(parcel), nextAge++, clock()};
    trimTotal();
    return token;
}

// Looks the session up directly instead of through queueFor, so that an unknown name neither
// creates a queue nor evicts one. Finding and erasing under one lock lets only one of two
// concurrent calls get the parcel.
std::optional<Parcel> SessionMessages::TakeParcel(const std::string& session, const std::string& token) {
    std::lock_guard lock(mutex);
    sweep();
    const auto queue = queues.find(session);
    if (queue == queues.end()) {
        return std::nullopt;
    }
    const auto parcel = queue->second.Parcels.find(token);
    if (parcel == queue->second.Parcels.end()) {
        return std::nullopt;
    }
    Parcel taken = std::move(parcel->second.Item);
    heldBytes -= taken.Content->size();
    queue->second.Parcels.erase(parcel);
    queue->second.LastUsed = clock();
    return taken;
}

// The count limit drops messages whether sent or not; the byte limit drops only sent ones and
// keeps the last. With a budget of 10, three messages of 6 bytes and SentUpTo 1, the first goes
// and 12 bytes stay until the second is marked sent.
void SessionMessages::trim(Queue& queue) {
    auto dropFront = [&] {
        queue.Bytes -= queue.Messages.front().Text->size();
        heldBytes -= queue.Messages.front().Text->size();
        queue.Messages.pop_front();
    };
    while (queue.Messages.size() > capacity) {
        dropFront();
    }
    while (queue.Bytes > byteBudget && queue.Messages.size() > 1 &&
           queue.Messages.front().Sequence <= queue.SentUpTo) {
        dropFront();
    }
}

// Each pass removes the item with the smallest Age, sent or not, until the total fits. Messages
// are appended in Age order, so looking at each queue's front is enough; parcels are sorted by
// token, so all of them are compared.
void SessionMessages::trimTotal() {
    while (heldBytes > limits.TotalBytes) {
        // The oldest message or parcel of any session.
        Queue* owner = nullptr;
        const std::string* parcelToken = nullptr;
        std::uint64_t oldest = std::numeric_limits<std::uint64_t>::max();
        for (auto& [session, queue] : queues) {
            if (!queue.Messages.empty() && queue.Messages.front().Age < oldest) {
                oldest = queue.Messages.front().Age;
                owner = &queue;
                parcelToken = nullptr;
            }
            for (const auto& [token, parcel] : queue.Parcels) {
                if (parcel.Age < oldest) {
                    oldest = parcel.Age;
                    owner = &queue;
                    parcelToken = &token;
                }
            }
        }
        if (!owner) {
            return;
        }
        if (parcelToken) {
            const auto parcel = owner->Parcels.find(*parcelToken);
            heldBytes -= parcel->second.Item.Content->size();
            owner->Parcels.erase(parcel);
        } else {
            owner->Bytes -= owner->Messages.front().Text->size();
            heldBytes -= owner->Messages.front().Text->size();
            owner->Messages.pop_front();
        }
    }
}

// With the mark "ab", "ab-17" gives 17, while "ab-", "cd-17", "ab-17x" and a number beyond 64 bits
// give 0. No lock is needed, as the mark is constant.
std::uint64_t SessionMessages::ResumePoint(const std::string& eventId) const {
    const std::string prefix = instanceMark + "-";
    if (eventId.size() <= prefix.size() || eventId.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    std::uint64_t sequence = 0;
    const char* begin = eventId.data() + prefix.size();
    const char* end = eventId.data() + eventId.size();
    auto [rest, error] = std::from_chars(begin, end, sequence);
    return error == std::errc() && rest == end ? sequence : 0;
}

std::uint64_t SessionMessages::OpenStream(const std::string& session) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex);
        Queue& queue = queueFor(session);
        // The session's own earlier stream goes first, so a reconnect at the stream limit pushes
        // out no other session.
        if (queue.Stream != 0) {
            streams.erase(queue.Stream);
        }
        while (!streams.empty() && streams.size() >= limits.Streams) {
            // The oldest stream of a session the host never posted to goes first, so that streams
            // opened by others, who do not know the page's session, cannot push the page's out.
            auto oldest = std::find_if(streams.begin(), streams.end(), [this](const auto& stream) {
                const auto owner = queues.find(stream.second);
                return owner == queues.end() || owner->second.LastSequence == 0;
            });
            if (oldest == streams.end()) {
                oldest = streams.begin();
            }
            const auto owner = queues.find(oldest->second);
            if (owner != queues.end() && owner->second.Stream == oldest->first) {
                owner->second.Stream = 0;
            }
            streams.erase(oldest);
        }
        ticket = nextTicket++;
        streams.emplace(ticket, session);
        queue.Stream = ticket;
    }
    // Lets a stream whose ticket was just removed wake up and return as ended.
    arrived.notify_all();
    return ticket;
}

// An ended or unknown ticket is ignored, so a replaced stream that closes late cannot clear its
// successor. Renewing LastUsed makes the idle time count from the close.
void SessionMessages::CloseStream(std::uint64_t ticket) {
    std::lock_guard lock(mutex);
    const auto stream = streams.find(ticket);
    if (stream == streams.end()) {
        return;
    }
    const auto queue = queues.find(stream->second);
    if (queue != queues.end() && queue->second.Stream == ticket) {
        queue->second.Stream = 0;
        queue->second.LastUsed = clock();
    }
    streams.erase(stream);
}

// Ticket 0 belongs to a caller without a stream, which only Shutdown can end.
bool SessionMessages::streamOpen(std::uint64_t ticket) const {
    return ticket == 0 || streams.count(ticket) > 0;
}

SessionMessages::Wait SessionMessages::WaitAfter(const std::string& session, std::uint64_t after,
                                                 std::chrono::milliseconds timeout, std::uint64_t ticket) {
    std::unique_lock lock(mutex);
    Wait result;
    // Runs under the lock, before sleeping and again after waking. The end is tested first, so an
    // ended stream takes no messages. Messages are copied, not removed, because a reconnecting
    // stream may ask for them again; the copies share the text.
    auto collect = [&] {
        if (shutDown || !streamOpen(ticket)) {
            result.Ended = true;
            return true;
        }
        const auto queue = queues.find(session);
        if (queue == queues.end() || queue->second.LastSequence <= after) {
            return false;
        }
        for (const SessionMessage& message : queue->second.Messages) {
            if (message.Sequence > after) {
                result.Messages.push_back(message);
            }
        }
        return true;
    };
    arrived.wait_for(lock, timeout, collect);
    if (result.Ended) {
        result.Messages.clear();
    }
    return result;
}

std::vector<SessionMessage> SessionMessages::WaitAfter(const std::string& session, std::uint64_t after,
                                                       std::chrono::milliseconds timeout) {
    return WaitAfter(session, after, timeout, 0).Messages;
}

// Only a higher number counts, so a late report cannot move SentUpTo back. Trimming here frees
// sent messages without waiting for the next Append.
void SessionMessages::MarkSent(const std::string& session, std::uint64_t sequence) {
    std::lock_guard lock(mutex);
    const auto queue = queues.find(session);
    if (queue != queues.end() && sequence > queue->second.SentUpTo) {
        queue->second.SentUpTo = sequence;
        queue->second.LastUsed = clock();
        trim(queue->second);
    }
}

void SessionMessages::Shutdown() {
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so that a waiter between its test and its sleep cannot miss the
        // wake-up. Nothing resets it.
        shutDown = true;
    }
    arrived.notify_all();
}

bool SessionMessages::IsShutDown() const {
    std::lock_guard lock(mutex);
    return shutDown;
}

std::size_t SessionMessages::HeldBytes() const {
    std::lock_guard lock(mutex);
    return heldBytes;
}

std::size_t SessionMessages::SessionCount() const {
    std::lock_guard lock(mutex);
    return queues.size();
}

void SessionMessages::SetClock(Clock replacement) {
    std::lock_guard lock(mutex);
    clock = std::move(replacement);
}

} // namespace VelmoraBundle::childapp
