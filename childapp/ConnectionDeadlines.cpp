#include "childapp/ConnectionDeadlines.h"

#include <algorithm>
#include <charconv>

#include "common/TextCompare.h"

namespace VelmoraBundle::childapp {

using Clock = std::chrono::steady_clock;

struct ConnectionDeadlines::Connection {
    Connection(ConnectionDeadlines& owner, socket_t socket) : owner(owner), socket(socket) {}

    ConnectionDeadlines& owner;
    const socket_t socket;
    Clock::time_point deadline = Clock::time_point::max();
    std::list<std::shared_ptr<Connection>>::iterator position;
    // The body of the current request: when its head was in, and the size it announced.
    Clock::time_point bodyStart;
    std::size_t announced = 0;
};

namespace {

thread_local ConnectionDeadlines::Connection* current = nullptr;

void shutDown(socket_t socket) {
#ifdef _WIN32
    ::shutdown(socket, SD_BOTH);
#else
    ::shutdown(socket, SHUT_RDWR);
#endif
}

std::size_t announcedLength(const httplib::Request& request) {
    const std::string text = request.get_header_value("Content-Length");
    std::size_t length = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    return error == std::errc() && rest == text.data() + text.size() ? length : 0;
}

} // namespace

ConnectionDeadlines::ConnectionDeadlines(RequestTimes times) : times(times), watcher([this] { watch(); }) {}

ConnectionDeadlines::~ConnectionDeadlines() {
    {
        std::lock_guard lock(mutex);
        ending = true;
    }
    changed.notify_all();
    watcher.join();
}

std::shared_ptr<ConnectionDeadlines::Connection> ConnectionDeadlines::Watch(socket_t socket) {
    auto connection = std::make_shared<Connection>(*this, socket);
    {
        std::lock_guard lock(mutex);
        connection->deadline = Clock::now() + times.Head;
        connection->position = connections.insert(connections.end(), connection);
    }
    changed.notify_all();
    return connection;
}

void ConnectionDeadlines::Forget(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex);
    connections.erase(connection->position);
}

void ConnectionDeadlines::EndAll() {
    std::lock_guard lock(mutex);
    for (const auto& connection : connections) {
        shutDown(connection->socket);
        connection->deadline = Clock::time_point::max();
    }
}

void ConnectionDeadlines::watch() {
    std::unique_lock lock(mutex);
    while (!ending) {
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (const auto& connection : connections) {
            if (connection->deadline <= now) {
                shutDown(connection->socket);
                connection->deadline = Clock::time_point::max();
            } else {
                next = std::min(next, connection->deadline);
            }
        }
        if (next == Clock::time_point::max()) {
            changed.wait(lock);
        } else {
            changed.wait_until(lock, next);
        }
    }
}

void ConnectionDeadlines::move(Connection& connection, Clock::time_point deadline) {
    bool earlier = false;
    {
        std::lock_guard lock(mutex);
        earlier = deadline < connection.deadline;
        connection.deadline = deadline;
    }
    if (earlier) {
        changed.notify_all();
    }
}

ConnectionDeadlines::Serving::Serving(Connection& connection) {
    current = &connection;
}

ConnectionDeadlines::Serving::~Serving() {
    current = nullptr;
}

void ConnectionDeadlines::HeadReceived(const httplib::Request& request) {
    if (!current) {
        return;
    }
    const std::size_t announced = announcedLength(request);
    if (announced == 0 && !EqualIgnoringCase(request.get_header_value("Transfer-Encoding"), "chunked")) {
        current->owner.move(*current, Clock::time_point::max());
        return;
    }
    current->bodyStart = Clock::now();
    current->announced = std::min(announced, current->owner.times.LargestBody);
    BodyReceived(0);
}

void ConnectionDeadlines::BodyReceived(std::size_t total) {
    if (!current) {
        return;
    }
    const RequestTimes& times = current->owner.times;
    const auto size = static_cast<double>(std::max(current->announced, std::min(total, times.LargestBody)));
    const auto transfer = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(size / static_cast<double>(times.BodyBytesPerSecond)));
    current->owner.move(*current, current->bodyStart + times.Head + transfer);
}

void ConnectionDeadlines::BodyPaused() {
    if (current) {
        current->owner.move(*current, Clock::time_point::max());
    }
}

void ConnectionDeadlines::BodyResumed() {
    if (current) {
        current->bodyStart = Clock::now();
        BodyReceived(0);
    }
}

void ConnectionDeadlines::BodyComplete() {
    if (current) {
        current->owner.move(*current, Clock::time_point::max());
    }
}

void ConnectionDeadlines::AnswerWritten() {
    if (current) {
        current->owner.move(*current, Clock::now() + current->owner.times.Head);
    }
}

} // namespace VelmoraBundle::childapp
