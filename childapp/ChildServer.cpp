#include "childapp/ChildServer.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "childapp/AuthCheck.h"
#include "childapp/ConnectionDeadlines.h"
#include "childapp/ConnectionGate.h"
#include "childapp/HostCheck.h"
#include "childapp/LargeReply.h"
#include "childapp/PostedNames.h"
#include "childapp/SelfSignedCertificate.h"
#include "childapp/SessionMessages.h"
#include "childapp/WebFiles.h"
#include "common/Base64.h"
#include "common/BytesReplies.h"
#include "common/JsonAccess.h"
#include "common/TextCompare.h"

namespace VelmoraBundle::childapp {

namespace {

using namespace std::chrono_literals;

// Replies carry whole files as Base64; the page's largest file should still pass.
constexpr std::size_t largestPost = 256 * 1024 * 1024;
// A reply larger than this waits as a parcel for the page to fetch; the stream announces it.
constexpr std::size_t largestEvent = 64 * 1024;
// Posts larger than this are taken in one at a time, so that only one such body is in memory.
constexpr std::size_t largePost = 1024 * 1024;
// Every open event stream holds a worker for as long as the page stays, so there are more
// workers than streams may be open (SessionLimits::Streams): the other requests always find one.
// A connection that sends its request slowly holds one only until its deadline.
constexpr std::size_t workers = 192;
// A stream with nothing to send writes a comment this often; writing to a page that has gone
// fails, so a gone page is noticed within about two of these.
constexpr auto streamTick = 500ms;
// The bytes of one line of the host's Base64: 76 characters.
constexpr std::size_t lineBytes = 57;
// Parcels are written in pieces of this size.
constexpr std::size_t parcelPiece = 1024 * 1024;
constexpr const char* loopback = "127.0.0.1";
constexpr const char* secretHeader = "Bundle-Secret";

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
// line breaks inside the host's JSON text cannot end the event early. The parse stops at the
// host's own depth bound, which also bounds the recursion of writing it anew.
std::optional<std::string> eventText(const std::string& kind, const std::string& body) {
    Json document;
    try {
        document = json::Parse(body);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    if (!document.is_object() || !HasPlainNames(document)) {
        return std::nullopt;
    }
    return "event: " + kind + "\ndata: " + document.dump() + "\n";
}

// The secret is compared in time that does not depend on where it differs.
bool sameSecret(const std::string& given, const std::string& secret) {
    return given.size() == secret.size() && CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

} // namespace

struct ChildServer::State {
    State(const std::string& bundleId, std::filesystem::path webRoot, std::string launchSecret,
          const RequestTimes& times)
        : auth(bundleId), bundleId(bundleId), webRoot(std::move(webRoot)),
          launchSecret(std::move(launchSecret)), deadlines(times) {}

    struct Listener {
        std::unique_ptr<httplib::Server> server;
        int port = 0;
        int defaultPort = 0;
        // The listening socket, set by the server while it binds.
        std::shared_ptr<socket_t> socket = std::make_shared<socket_t>(INVALID_SOCKET);
        std::unique_ptr<ConnectionGate> gate;
        std::thread thread;
    };

    void install(Listener& listener);
    void serveFile(const httplib::Request& request, httplib::Response& response);
    void receivePost(const httplib::Request& request, httplib::Response& response);
    void receivePost(const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& reader);
    void receiveLargePost(const std::string& session, std::string body, httplib::Response& response);
    void receiveBytesPost(const std::string& session, const std::string& head, std::string bytes,
                          httplib::Response& response);
    void announceParcel(const std::string& session, const LargeReply& reply);
    void openStream(const httplib::Request& request, httplib::Response& response);
    void serveParcel(const httplib::Request& request, httplib::Response& response);

    AuthCheck auth;
    std::string bundleId;
    std::filesystem::path webRoot;
    // Empty when the host gave none: then the one-time code alone admits a post.
    std::string launchSecret;
    SessionMessages messages;
    ConnectionDeadlines deadlines;
    std::optional<SelfSignedCertificate> certificate;
    std::vector<Listener> listeners;
    std::mutex largePosts;
};

ChildServer::ChildServer(const Options& options, const std::string& bundleId, std::filesystem::path webRoot,
                         std::string launchSecret)
    : state(std::make_unique<State>(bundleId, std::filesystem::weakly_canonical(webRoot),
                                    std::move(launchSecret),
                                    RequestTimes{.Head = options.HeadTimeout, .LargestBody = largestPost})) {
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
    server.set_payload_max_length(largestPost);
    // Whatever a request makes a handler raise, it is the request's fault, and only its own
    // answer says so.
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            answerText(response, 400, "the request could not be handled");
        });
    server.set_keep_alive_timeout(1);
    // The host waits for each answer on its user-interface thread; without this, a response
    // written in two parts waits for the host's delayed acknowledgement (tens of milliseconds).
    server.set_tcp_nodelay(true);
    // httplib's own options share the port with any later listener (SO_REUSEPORT), so a second
    // program on it would take half the host's requests. SO_REUSEADDR alone still lets the port
    // be taken again over connections of an earlier run that linger.
    server.set_socket_options([socket = listener.socket](socket_t sock) {
        int yes = 1;
#ifdef _WIN32
        ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
        *socket = sock;
    });
    const int port = listener.port;
    const int defaultPort = listener.defaultPort;
    server.set_logger(
        [](const httplib::Request&, const httplib::Response&) { ConnectionDeadlines::AnswerWritten(); });
    server.set_pre_routing_handler(
        [port, defaultPort](const httplib::Request& request, httplib::Response& response) {
            ConnectionDeadlines::HeadReceived(request);
            // Another site's name resolved to 127.0.0.1 (DNS rebinding) arrives with that name.
            if (!IsOwnHost(request.get_header_value("Host"), port, defaultPort)) {
                answerText(response, 403, "unknown host");
                return httplib::Server::HandlerResponse::Handled;
            }
            response.set_header("X-Content-Type-Options", "nosniff");
            // The host then posts a file's content as the reply's raw body.
            response.set_header(RepliesHeader, std::string(BytesForm));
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
    server.Get(R"(/velmorabundle/parcels/([^/]*)/([0-9a-f]+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   serveParcel(request, response);
               });
    server.Post(R"(/velmorabundle/([^/]*))",
                [this](const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader& reader) { receivePost(request, response, reader); });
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

namespace {

std::string percentEncoded(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

} // namespace

void ChildServer::State::receivePost(const httplib::Request& request, httplib::Response& response,
                                     const httplib::ContentReader& reader) {
    if (!launchSecret.empty() && !sameSecret(request.get_header_value(secretHeader), launchSecret)) {
        answerText(response, 401, "launch secret missing or wrong");
        return;
    }
    if (!auth.Accepts(request.get_header_value("Bundle-Auth"))) {
        answerText(response, 401, "authentication code missing or wrong");
        return;
    }
    const std::string session = request.matches[1];
    std::size_t announced = 0;
    try {
        announced = std::stoull(request.get_header_value("Content-Length"));
    } catch (const std::exception&) {
    }
    std::unique_lock<std::mutex> oneAtATime;
    // The wait for the turn is the child's, not the sender's: the body's time starts after it.
    const auto waitForTurn = [&] {
        ConnectionDeadlines::BodyPaused();
        oneAtATime = std::unique_lock(largePosts);
        ConnectionDeadlines::BodyResumed();
    };
    if (announced > largePost) {
        waitForTurn();
    }
    // The body's storage is taken once, at its announced size, instead of growing while it comes.
    std::string body;
    body.reserve(std::min(announced, largestPost));
    reader([&](const char* data, std::size_t length) {
        // A chunked body announces no size: once it grows large it waits for its turn as an
        // announced one does, so that the large bodies in memory are one at a time either way.
        if (!oneAtATime.owns_lock() && body.size() + length > largePost) {
            waitForTurn();
        }
        body.append(data, length);
        ConnectionDeadlines::BodyReceived(body.size());
        return body.size() <= largestPost;
    });
    ConnectionDeadlines::BodyComplete();
    if (body.size() > largestPost) {
        answerText(response, 413, "the body is too large");
        return;
    }
    const bool systemData = EqualIgnoringCase(request.get_header_value("Bundle-Data"), "True");
    if (!systemData && request.has_header(BytesReplyHeader)) {
        receiveBytesPost(session, request.get_header_value(BytesReplyHeader), std::move(body), response);
        return;
    }
    if (!systemData && body.size() > largestEvent) {
        receiveLargePost(session, std::move(body), response);
        return;
    }
    const auto event = eventText(systemData ? "systemdata" : "message", body);
    if (!event) {
        answerText(response, 400, "the body is not a JSON object");
        return;
    }
    messages.Append(session, *event);
    answerText(response, 200, "ok");
}

void ChildServer::State::receiveLargePost(const std::string& session, std::string body,
                                          httplib::Response& response) {
    auto reply = MakeLargeReply(body);
    body = std::string(); // let go of the text before the announcement is queued
    if (!reply) {
        answerText(response, 400, "the body is not a JSON object");
        return;
    }
    announceParcel(session, *reply);
    answerText(response, 200, "ok");
}

void ChildServer::State::receiveBytesPost(const std::string& session, const std::string& head,
                                          std::string bytes, httplib::Response& response) {
    // Content that travels on the stream as Base64 within the event's bound does so, as it would
    // have in the JSON form.
    if (bytes.size() / 3 * 4 + head.size() <= largestEvent) {
        const auto event = BytesReplyEvent(head, bytes);
        if (!event) {
            answerText(response, 400, "the reply's envelope is not a JSON object");
            return;
        }
        messages.Append(session, "event: message\ndata: " + *event + "\n");
        answerText(response, 200, "ok");
        return;
    }
    const auto reply = MakeBytesReply(head, std::move(bytes));
    if (!reply) {
        answerText(response, 400, "the reply's envelope is not a JSON object");
        return;
    }
    announceParcel(session, *reply);
    answerText(response, 200, "ok");
}

void ChildServer::State::announceParcel(const std::string& session, const LargeReply& reply) {
    const std::string token = messages.AddParcel(session, reply.Body);
    const std::string url = "/velmorabundle/parcels/" + percentEncoded(session) + "/" + token;
    messages.Append(session, "event: parcel\ndata: " + AnnouncementText(reply, url) + "\n");
}

void ChildServer::State::serveParcel(const httplib::Request& request, httplib::Response& response) {
    const std::string code =
        request.has_param("auth") ? request.get_param_value("auth") : request.get_header_value("Bundle-Auth");
    if (!auth.Accepts(code)) {
        answerText(response, 401, "authentication code missing or wrong");
        return;
    }
    const auto parcel = messages.TakeParcel(request.matches[1], request.matches[2]);
    if (!parcel) {
        answerText(response, 404, "no such parcel, or it was fetched or has expired");
        return;
    }
    const auto content = parcel->Content;
    const bool asBase64 =
        request.get_param_value("encoding") == "base64" && parcel->MediaType == "application/octet-stream";
    if (!asBase64) {
        response.set_content_provider(
            content->size(), parcel->MediaType,
            [content](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(content->data() + offset, std::min(length, parcelPiece));
            });
        return;
    }
    // The host's own form of a file's content: lines of 76 characters, each but the last ended
    // by "\n" (77 characters for 57 bytes). Written a block of lines at a time, from any offset.
    const std::size_t groups = (content->size() + 2) / 3;
    const std::size_t lines = (groups * 4 + 75) / 76;
    const std::size_t length = groups * 4 + (lines > 0 ? lines - 1 : 0);
    response.set_content_provider(
        length, "text/plain; charset=us-ascii",
        [content](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            constexpr std::size_t linesPerPiece = 16384;
            const std::size_t firstLine = offset / 77;
            const std::size_t from = firstLine * lineBytes;
            const std::size_t count = std::min(content->size() - from, linesPerPiece * lineBytes);
            std::string text;
            text.reserve(linesPerPiece * 77);
            Base64AppendLines(text, std::string_view(*content).substr(from, count), 76);
            if (from + count < content->size()) {
                text += '\n'; // the break before the next piece's first line
            }
            const std::size_t skip = offset - firstLine * 77;
            return sink.write(text.data() + skip, std::min(length, text.size() - skip));
        });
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
    // A new stream of the session ends the earlier one, whose page has reconnected or gone.
    const std::uint64_t ticket = messages.OpenStream(session);
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, session, after, greeted, ticket](std::size_t, httplib::DataSink& sink) {
            if (!*greeted) {
                *greeted = true;
                // The page reconnects by itself; a second is enough to wait before it does.
                const std::string opening = "retry: 1000\n: stream open\n\n";
                return sink.write(opening.data(), opening.size());
            }
            const auto found = messages.WaitAfter(session, *after, streamTick, ticket);
            if (found.Ended) {
                sink.done();
                return true;
            }
            if (found.Messages.empty()) {
                const std::string idle = ":\n\n";
                return sink.write(idle.data(), idle.size());
            }
            for (const SessionMessage& message : found.Messages) {
                const std::string text = "id: " + message.EventId + "\n" + *message.Text + "\n";
                if (!sink.write(text.data(), text.size())) {
                    return false;
                }
                *after = message.Sequence;
            }
            messages.MarkSent(session, *after);
            return true;
        },
        [this, ticket](bool) { messages.CloseStream(ticket); });
}

void ChildServer::Bind() {
    for (auto& listener : state->listeners) {
        if (!listener.server->bind_to_port(loopback, listener.port)) {
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(listener.port));
        }
        // httplib listens with a backlog of five: a burst of connections (the viewer's parallel
        // fetches, a page's streams) overflows it, and every connection dropped then waits a
        // second or more for its retry. Listening again only raises the backlog.
        ::listen(*listener.socket, SOMAXCONN);
    }
}

void ChildServer::Start() {
    for (auto& listener : state->listeners) {
        listener.gate =
            std::make_unique<ConnectionGate>(*listener.server, *listener.socket, state->deadlines, workers);
        listener.thread = std::thread([gate = listener.gate.get()] { gate->Run(); });
    }
}

void ChildServer::Stop() {
    state->messages.Shutdown();
    for (auto& listener : state->listeners) {
        if (listener.gate) {
            listener.gate->Stop();
        }
    }
    for (auto& listener : state->listeners) {
        if (listener.thread.joinable()) {
            listener.thread.join();
        }
#ifndef _WIN32
        // Windows closed it to end the accept; here it was only shut down.
        if (listener.gate) {
            ::close(*listener.socket);
        }
#endif
        listener.gate.reset();
    }
}

void ChildServer::SetClock(std::function<std::chrono::system_clock::time_point()> clock) {
    state->auth.SetClock(std::move(clock));
}

} // namespace VelmoraBundle::childapp
