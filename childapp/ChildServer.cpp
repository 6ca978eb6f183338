#include "childapp/ChildServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "childapp/AuthCheck.h"
#include "childapp/HostCheck.h"
#include "childapp/SelfSignedCertificate.h"
#include "childapp/SessionMessages.h"
#include "childapp/WebFiles.h"

namespace VelmoraBundle::childapp {

namespace {

using namespace std::chrono_literals;

// Replies carry whole files as Base64; the page's largest file should still pass.
constexpr std::size_t largestPost = 256 * 1024 * 1024;
// Every open event stream holds a worker for as long as the page stays.
constexpr std::size_t workers = 32;
// A stream with nothing to send writes a comment this often, which also finds gone pages.
constexpr auto streamIdle = 15s;
constexpr const char* loopback = "127.0.0.1";

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void answerText(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

// One event of the stream, its data on a single line: the body is written anew compactly, so
// line breaks inside the host's JSON text cannot end the event early.
std::optional<std::string> eventText(const std::string& kind, const std::string& body) {
    auto document = nlohmann::ordered_json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    return "event: " + kind + "\ndata: " + document.dump() + "\n";
}

} // namespace

struct ChildServer::State {
    State(const std::string& bundleId, std::filesystem::path webRoot)
        : auth(bundleId), bundleId(bundleId), webRoot(std::move(webRoot)) {}

    struct Listener {
        std::unique_ptr<httplib::Server> server;
        int port = 0;
        int defaultPort = 0;
        std::thread thread;
    };

    void install(Listener& listener);
    void serveFile(const httplib::Request& request, httplib::Response& response);
    void receivePost(const httplib::Request& request, httplib::Response& response);
    void openStream(const httplib::Request& request, httplib::Response& response);

    AuthCheck auth;
    std::string bundleId;
    std::filesystem::path webRoot;
    SessionMessages messages;
    std::optional<SelfSignedCertificate> certificate;
    std::vector<Listener> listeners;
};

ChildServer::ChildServer(const Options& options, const std::string& bundleId, std::filesystem::path webRoot)
    : state(std::make_unique<State>(bundleId, std::filesystem::weakly_canonical(webRoot))) {
    if (options.Port) {
        State::Listener listener;
        listener.server = std::make_unique<httplib::Server>();
        listener.port = *options.Port;
        listener.defaultPort = 80;
        state->listeners.push_back(std::move(listener));
    }
    if (options.SecurePort) {
        state->certificate = MakeSelfSignedCertificate();
        State::Listener listener;
        listener.server = std::make_unique<httplib::SSLServer>(state->certificate->Certificate.get(),
                                                               state->certificate->PrivateKey.get());
        if (!listener.server->is_valid()) {
            throw std::runtime_error("cannot set up HTTPS with the certificate");
        }
        listener.port = *options.SecurePort;
        listener.defaultPort = 443;
        state->listeners.push_back(std::move(listener));
    }
    for (auto& listener : state->listeners) {
        state->install(listener);
    }
}

ChildServer::~ChildServer() {
    Stop();
}

void ChildServer::State::install(Listener& listener) {
    httplib::Server& server = *listener.server;
    // httplib owns the queue it is given and deletes it when the listener ends.
    server.new_task_queue = [] { return new httplib::ThreadPool(workers); };
    server.set_payload_max_length(largestPost);
    server.set_keep_alive_timeout(1);
    // The host waits for each answer on its user-interface thread; without this, a response
    // written in two parts waits for the host's delayed acknowledgement (tens of milliseconds).
    server.set_tcp_nodelay(true);
    const int port = listener.port;
    const int defaultPort = listener.defaultPort;
    server.set_pre_routing_handler(
        [port, defaultPort](const httplib::Request& request, httplib::Response& response) {
            // Another site's name resolved to 127.0.0.1 (DNS rebinding) arrives with that name.
            if (!IsOwnHost(request.get_header_value("Host"), port, defaultPort)) {
                answerText(response, 403, "unknown host");
                return httplib::Server::HandlerResponse::Handled;
            }
            response.set_header("X-Content-Type-Options", "nosniff");
            response.set_header("Cache-Control", "no-store");
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // The page's library asks for the secret of its codes; it is the identifier in the
    // application's own configuration, which is no secret from the local user.
    server.Get("/velmorabundle/application", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(nlohmann::json{{"bundleId", bundleId}}.dump(), "application/json");
    });
    server.Get(R"(/velmorabundle/events/([^/]*))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   openStream(request, response);
               });
    server.Post(R"(/velmorabundle/([^/]*))",
                [this](const httplib::Request& request, httplib::Response& response) {
                    receivePost(request, response);
                });
    server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        serveFile(request, response);
    });
}

void ChildServer::State::serveFile(const httplib::Request& request, httplib::Response& response) {
    const auto file = ResolveWebFile(webRoot, request.path);
    const auto content = file ? readFile(*file) : std::nullopt;
    if (!content) {
        answerText(response, 404, "not found");
        return;
    }
    response.set_content(*content, MediaTypeFor(*file));
}

void ChildServer::State::receivePost(const httplib::Request& request, httplib::Response& response) {
    if (!auth.Accepts(request.get_header_value("Bundle-Auth"))) {
        answerText(response, 401, "authentication code missing or wrong");
        return;
    }
    const std::string session = request.matches[1];
    const bool systemData = sameText(request.get_header_value("Bundle-Data"), "True");
    const auto event = eventText(systemData ? "systemdata" : "message", request.body);
    if (!event) {
        answerText(response, 400, "the body is not a JSON object");
        return;
    }
    messages.Append(session, *event);
    answerText(response, 200, "ok");
}

void ChildServer::State::openStream(const httplib::Request& request, httplib::Response& response) {
    const std::string code =
        request.has_param("auth") ? request.get_param_value("auth") : request.get_header_value("Bundle-Auth");
    if (!auth.Accepts(code)) {
        answerText(response, 401, "authentication code missing or wrong");
        return;
    }
    const std::string session = request.matches[1];
    // A page that opens a new stream names the last event it has; EventSource's own reconnection
    // sends it as Last-Event-ID.
    const std::string lastId = request.has_param("after") ? request.get_param_value("after")
                                                          : request.get_header_value("Last-Event-ID");
    auto after = std::make_shared<std::uint64_t>(messages.ResumePoint(lastId));
    auto greeted = std::make_shared<bool>(false);
    response.set_chunked_content_provider(
        "text/event-stream", [this, session, after, greeted](std::size_t, httplib::DataSink& sink) {
            if (!*greeted) {
                *greeted = true;
                // The page reconnects by itself; a second is enough to wait before it does.
                const std::string opening = "retry: 1000\n: stream open\n\n";
                return sink.write(opening.data(), opening.size());
            }
            const auto found = messages.WaitAfter(session, *after, streamIdle);
            if (messages.IsShutDown()) {
                sink.done();
                return false;
            }
            if (found.empty()) {
                const std::string idle = ": idle\n\n";
                return sink.write(idle.data(), idle.size());
            }
            for (const SessionMessage& message : found) {
                const std::string text = "id: " + message.EventId + "\n" + *message.Text + "\n";
                if (!sink.write(text.data(), text.size())) {
                    return false;
                }
                *after = message.Sequence;
            }
            messages.MarkSent(session, *after);
            return true;
        });
}

void ChildServer::Bind() {
    for (auto& listener : state->listeners) {
        if (!listener.server->bind_to_port(loopback, listener.port)) {
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(listener.port));
        }
    }
}

void ChildServer::Start() {
    for (auto& listener : state->listeners) {
        listener.thread = std::thread([server = listener.server.get()] { server->listen_after_bind(); });
    }
}

void ChildServer::Stop() {
    state->messages.Shutdown();
    for (auto& listener : state->listeners) {
        listener.server->stop();
    }
    for (auto& listener : state->listeners) {
        if (listener.thread.joinable()) {
            listener.thread.join();
        }
    }
}

void ChildServer::SetClock(std::function<std::chrono::system_clock::time_point()> clock) {
    state->auth.SetClock(std::move(clock));
}

} // namespace VelmoraBundle::childapp
