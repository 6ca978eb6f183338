#include "childapp/SessionMessages.h"

#include <charconv>
#include <random>

namespace VelmoraBundle::childapp {

namespace {

std::string randomMark() {
    std::random_device random;
    static constexpr char hex[] = "0123456789abcdef";
    std::string mark;
    for (int i = 0; i < 4; ++i) {
        const unsigned value = random();
        for (int shift = 0; shift < 16; shift += 4) {
            mark += hex[(value >> shift) & 0xF];
        }
    }
    return mark;
}

} // namespace

SessionMessages::SessionMessages(std::size_t capacity, std::size_t byteBudget)
    : capacity(capacity == 0 ? 1 : capacity), byteBudget(byteBudget), instanceMark(randomMark()) {}

void SessionMessages::Append(const std::string& session, std::string text) {
    {
        std::lock_guard lock(mutex);
        Queue& queue = queues[session];
        SessionMessage message;
        message.Sequence = ++queue.LastSequence;
        message.EventId = instanceMark + "-" + std::to_string(message.Sequence);
        queue.Bytes += text.size();
        message.Text = std::make_shared<const std::string>(std::move(text));
        queue.Messages.push_back(std::move(message));
        trim(queue);
    }
    arrived.notify_all();
}

void SessionMessages::trim(Queue& queue) {
    auto dropFront = [&queue] {
        queue.Bytes -= queue.Messages.front().Text->size();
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

std::vector<SessionMessage> SessionMessages::WaitAfter(const std::string& session, std::uint64_t after,
                                                       std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    std::vector<SessionMessage> found;
    auto collect = [&] {
        if (shutDown) {
            return true;
        }
        const auto queue = queues.find(session);
        if (queue == queues.end() || queue->second.LastSequence <= after) {
            return false;
        }
        for (const SessionMessage& message : queue->second.Messages) {
            if (message.Sequence > after) {
                found.push_back(message);
            }
        }
        return true;
    };
    arrived.wait_for(lock, timeout, collect);
    if (shutDown) {
        found.clear();
    }
    return found;
}

void SessionMessages::MarkSent(const std::string& session, std::uint64_t sequence) {
    std::lock_guard lock(mutex);
    const auto queue = queues.find(session);
    if (queue != queues.end() && sequence > queue->second.SentUpTo) {
        queue->second.SentUpTo = sequence;
        trim(queue->second);
    }
}

void SessionMessages::Shutdown() {
    {
        std::lock_guard lock(mutex);
        shutDown = true;
    }
    arrived.notify_all();
}

bool SessionMessages::IsShutDown() const {
    std::lock_guard lock(mutex);
    return shutDown;
}

} // namespace VelmoraBundle::childapp
