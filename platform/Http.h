#pragma once
// The HTTP client. Every request uses a connection object of its own, used once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/Errors.h"

namespace VelmoraBundle::platform {

class HttpConnection {
public:
    virtual ~HttpConnection() = default;

    // The header goes out with the next request as given.
    virtual void SetRequestHeader(const std::string& name, const std::string& value) = 0;
    // The body of the next request, with its content type. Taken by value: a body of many
    // megabytes that the caller hands over (std::move) is kept without a copy.
    virtual void SetRequestContent(std::string content, const std::string& mimeType) = 0;
    // Fills the buffer with up to `room` bytes of the body and returns how many; 0 at its end.
    using ContentReader = std::function<std::size_t(char* buffer, std::size_t room)>;
    // A body of `size` bytes made piece by piece while it is sent, for one too large to be built
    // whole first. Only for Send: the reader may be called until the next Send has returned.
    // This form reads it all at once into an ordinary body; a client that can send while the
    // reader writes does so instead.
    virtual void SetStreamedRequestContent(std::uint64_t size, const ContentReader& reader,
                                           const std::string& mimeType) {
        std::string content(size, '\0');
        std::size_t filled = 0;
        while (filled < content.size()) {
            const std::size_t count = reader(content.data() + filled, content.size() - filled);
            if (count == 0) {
                break;
            }
            filled += count;
        }
        content.resize(filled);
        SetRequestContent(std::move(content), mimeType);
    }
    // Off: peer and host checks are switched off for this connection only. On by default.
    virtual void SetCertificateValidation(bool validate) = 0;
    // Accepts only a server whose public key has this pin ("sha256//" and the Base64 of the
    // SHA-256 of its DER-encoded public key), whoever signed its certificate and whatever name it
    // holds: for a server that makes its own certificate, as the child application does. Empty:
    // no pin. Replaces the certificate checks of this connection.
    virtual void SetPinnedPublicKey(const std::string& pin) = 0;
    // The pin of the public key that the server of the last synchronous HTTPS request on this
    // connection presented; empty before one and over plain HTTP.
    virtual std::string PeerPublicKeyPin() const = 0;
    // Sends and waits for the whole response; returns its body. A timeout of 0 selects the
    // client's default. A refused connection, a time-out or a protocol failure raises NetworkError.
    virtual std::string Send(const std::string& method, const std::string& url, int timeoutSeconds) = 0;

    // Sends and returns at once; the request completes although the caller drops the connection.
    virtual void SendAsync(const std::string& method, const std::string& url, int timeoutSeconds) = 0;

    struct DownloadEvents {
        // Repeatedly while data arrives: bytes received so far, announced total (0 when unknown).
        std::function<void(std::int64_t received, std::int64_t total)> ReceivingProgressed;
        // Once the whole body is in the file, with the response's status code.
        std::function<void(int status)> FileReceived;
        // The download ended without a response body (refused, time-out, protocol failure).
        std::function<void(const std::string& message)> Failed;
        // More bytes than this (announced or received) end the download with Failed and remove
        // the file; 0 admits only an empty body. None: no bound. With ResumeFrom it bounds the
        // whole file.
        std::optional<std::int64_t> MaximumBytes;
        // The longest the whole download may take, connecting and redirects included, however
        // steadily the data arrives; past it the download ends with Failed. None: no bound.
        std::optional<std::chrono::milliseconds> Deadline;
        // Bytes of the destination that an earlier download of the same file left: the rest is
        // asked for with a Range request and appended when the server sends just that part
        // (206); a server that sends the whole body instead overwrites the file from its start.
        // Received counts from here. 0: a new file.
        std::int64_t ResumeFrom = 0;
        // A download that fails or is cancelled keeps what arrived, for a later one to continue.
        bool KeepPartial = false;
    };
    // Starts a download of the response body into the file and returns at once. The events are
    // raised on a thread of the client, exactly one of FileReceived and Failed at the end; none
    // after the connection is released (releasing it cancels a running download). timeoutSeconds
    // is the longest time without any data (0: the client's default). Redirects are followed.
    // Raises NetworkError when the download cannot be started, IOError when the file cannot be
    // written.
    virtual void Download(const std::string& method, const std::string& url,
                          const std::filesystem::path& destination, int timeoutSeconds,
                          DownloadEvents events) = 0;

    // The status code of the last response on this connection; 0 before any.
    virtual int HTTPStatusCode() const = 0;
    // A header of the last synchronous response on this connection (the name without regard to
    // case), or the empty text. A client that keeps no response headers gives none.
    virtual std::string ResponseHeader(const std::string& name) const {
        (void)name;
        return {};
    }
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual std::unique_ptr<HttpConnection> CreateConnection() = 0;
};

} // namespace VelmoraBundle::platform
