#include "platform/gtk/SoupHttpClient.h"

#include <libsoup/soup.h>

#include <utility>
#include <vector>

#include "platform/gtk/GLibHandles.h"

namespace VelmoraBundle::gtk {

namespace {

struct Request {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content;
    std::string mimeType;
    bool hasContent = false;
    bool validate = true;
};

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

gboolean acceptAnyCertificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags, gpointer) {
    return TRUE;
}

// One request on a session of its own, on the calling thread. Returns the status and the body.
std::pair<int, std::string> perform(const Request& request, const std::string& method, const std::string& url,
                                    int timeoutSeconds) {
    GObjectPtr<SoupSession> session(soup_session_new());
    const int timeout = timeoutSeconds > 0 ? timeoutSeconds : SoupHttpClient::DefaultTimeoutSeconds;
    soup_session_set_timeout(session.get(), static_cast<guint>(timeout));
    soup_session_set_idle_timeout(session.get(), static_cast<guint>(timeout));

    GObjectPtr<SoupMessage> message(soup_message_new(method.c_str(), url.c_str()));
    if (!message) {
        throw NetworkError("Invalid URL: " + url);
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    for (const auto& [name, value] : request.headers) {
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    if (request.hasContent) {
        std::unique_ptr<GBytes, GBytesUnref> body(
            g_bytes_new(request.content.data(), request.content.size()));
        soup_message_set_request_body_from_bytes(
            message.get(), request.mimeType.empty() ? nullptr : request.mimeType.c_str(), body.get());
    }
    if (!request.validate) {
        g_signal_connect(message.get(), "accept-certificate", G_CALLBACK(&acceptAnyCertificate), nullptr);
    }

    GErrorOut error;
    std::unique_ptr<GBytes, GBytesUnref> body(
        soup_session_send_and_read(session.get(), message.get(), nullptr, error.Out()));
    if (error || !body) {
        throw NetworkError(error ? error.Message() : "No response from " + url);
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
    return {static_cast<int>(soup_message_get_status(message.get())), std::string(data ? data : "", size)};
}

class SoupConnection final : public platform::HttpConnection {
public:
    explicit SoupConnection(SoupHttpClient& client) : client(client) {}

    void SetRequestHeader(const std::string& name, const std::string& value) override {
        request.headers.emplace_back(name, value);
    }
    void SetRequestContent(const std::string& content, const std::string& mimeType) override {
        request.content = content;
        request.mimeType = mimeType;
        request.hasContent = true;
    }
    void SetCertificateValidation(bool validate) override { request.validate = validate; }

    std::string Send(const std::string& method, const std::string& url, int timeoutSeconds) override {
        status = 0;
        auto [code, body] = perform(request, method, url, timeoutSeconds);
        status = code;
        return body;
    }

    void SendAsync(const std::string& method, const std::string& url, int timeoutSeconds) override {
        client.Enqueue([request = request, method, url, timeoutSeconds] {
            try {
                perform(request, method, url, timeoutSeconds);
            } catch (const NetworkError&) {
                // Nobody waits for the answer.
            }
        });
    }

    void Download(const std::string&, const std::string& url, const std::filesystem::path&, int,
                  DownloadEvents) override {
        throw NetworkError("Downloads are not available with this HTTP client: " + url);
    }

    int HTTPStatusCode() const override { return status; }

private:
    SoupHttpClient& client;
    Request request;
    int status = 0;
};

} // namespace

SoupHttpClient::SoupHttpClient() : background([this] { runBackground(); }) {}

SoupHttpClient::~SoupHttpClient() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        jobs.clear();
    }
    wake.notify_all();
    background.join();
}

std::unique_ptr<platform::HttpConnection> SoupHttpClient::CreateConnection() {
    return std::make_unique<SoupConnection>(*this);
}

void SoupHttpClient::Enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
}

void SoupHttpClient::runBackground() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping) {
                return;
            }
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        try {
            job();
        } catch (...) {
            // A failed background request concerns nobody.
        }
    }
}

} // namespace VelmoraBundle::gtk
