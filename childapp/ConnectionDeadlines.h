#pragma once
// Deadlines for the requests of the listeners' connections. httplib bounds each read by itself
// (five seconds), so a request head that arrives a byte at a time would hold its worker for ever;
// here one thread shuts a connection down once its request has taken too long, which ends the
// worker's reads at once, HTTPS ones included.
//
// The worker that serves a connection marks it as its own (Serving), and what runs on that
// thread (the routes' first check, a body's reader, the log of an answer) moves the connection's
// deadline on as its request goes.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace VelmoraBundle::childapp {

struct RequestTimes {
    // From a connection's start, or the end of its previous answer, to the end of the next head.
    std::chrono::milliseconds Head = std::chrono::seconds(5);
    // A body may take as long again as a head, and as long more as it needs at this rate.
    std::size_t BodyBytesPerSecond = 1024 * 1024;
    // A body announced larger is refused anyway; it earns no more time than this size does.
    std::size_t LargestBody = std::numeric_limits<std::size_t>::max();
};

class ConnectionDeadlines {
public:
    explicit ConnectionDeadlines(RequestTimes times);
    // Shuts down the connections still watched and ends the watching thread.
    ~ConnectionDeadlines();
    ConnectionDeadlines(const ConnectionDeadlines&) = delete;
    ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

    struct Connection;

    // Watches a new connection: its first head must be in within the head time from now. The
    // socket stays open for as long as it is watched.
    std::shared_ptr<Connection> Watch(socket_t socket);
    // Stops watching; only then may the socket be closed.
    void Forget(const std::shared_ptr<Connection>& connection);
    // Shuts every watched connection down, so that their workers end now.
    void EndAll();

    // Marks the connection as the one this thread serves, until it goes out of scope.
    class Serving {
    public:
        explicit Serving(Connection& connection);
        ~Serving();
        Serving(const Serving&) = delete;
        Serving& operator=(const Serving&) = delete;
    };

    // What happened on this thread's connection; nothing on a thread that serves none.
    // The head is in: a request without a body has no deadline until its answer is written.
    static void HeadReceived(const httplib::Request& request);
    // So many bytes of the body are in.
    static void BodyReceived(std::size_t total);
    // The body waits for the child; its time starts anew when it goes on.
    static void BodyPaused();
    static void BodyResumed();
    // The whole body is in: the answer is being made.
    static void BodyComplete();
    // The answer is written: the next head must come within the head time.
    static void AnswerWritten();

private:
    void watch();
    void move(Connection& connection, std::chrono::steady_clock::time_point deadline);

    const RequestTimes times;
    std::mutex mutex;
    std::condition_variable changed;
    std::list<std::shared_ptr<Connection>> connections;
    bool ending = false;
    std::thread watcher;
};

} // namespace VelmoraBundle::childapp
