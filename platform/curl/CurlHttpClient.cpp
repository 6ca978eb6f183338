/*
 * Carries out HTTP requests with libcurl, either on the calling thread or through an executor
 * shared by the client and its connections. Setters only collect settings; Send, SendAsync and
 * Download each prepare a fresh easy handle from them. Send blocks and keeps the response's
 * headers and key pin, while the other two wrap the handle in a Transfer and submit it. The
 * connection remembers only its download, which is therefore the one transfer that releasing the
 * connection cancels.
 */
#include "platform/curl/CurlHttpClient.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "common/TextCompare.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/curl/CurlTransfers.h"

namespace VelmoraBundle::curl {

namespace {

// libcurl takes any return value other than the offered byte count as a write error and ends the
// transfer, so the full count is returned.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

class CurlConnection final : public platform::HttpConnection {
public:
    CurlConnection(std::shared_ptr<Executor> executor, const std::filesystem::path& certificateAuthorities)
        : executor(std::move(executor)) {
        settings.CertificateAuthorities = certificateAuthorities.string();
    }

    // Transfers from SendAsync are not tracked here and go on without the connection.
    ~CurlConnection() override { cancelDownload(); }

    void SetRequestHeader(const std::string& name, const std::string& value) override {
        // A line break would start a header (or a body) of the caller's choosing.
        if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos) {
            throw std::invalid_argument("Invalid request header: " + name);
        }
        // A name set before, spelled exactly the same, gets the new value in its old place instead
        // of a second header line.
        for (auto& [present, text] : settings.Headers) {
            if (present == name) {
                text = value;
                return;
            }
        }
        settings.Headers.emplace_back(name, value);
    }

    void SetRequestContent(std::string content, const std::string& mimeType) override {
        settings.Content = std::make_shared<const std::string>(std::move(content));
        // The form of body set last wins: a reader left from SetStreamedRequestContent must not
        // outlive this call.
        settings.Reader = nullptr;
        settings.MimeType = mimeType;
        settings.HasContent = true;
    }

    void SetStreamedRequestContent(std::uint64_t size, const ContentReader& reader,
                                   const std::string& mimeType) override {
        // Nothing is read yet. The reader is only stored, and the empty content displaces any body
        // set earlier.
        settings.Content = std::make_shared<const std::string>();
        settings.Reader = reader;
        settings.ReaderSize = size;
        settings.MimeType = mimeType;
        settings.HasContent = true;
    }

    void SetCertificateValidation(bool validate) override { settings.ValidateCertificates = validate; }
    void SetPinnedPublicKey(const std::string& pin) override { settings.PinnedPublicKey = pin; }
    std::string PeerPublicKeyPin() const override { return peerPin; }

    std::string Send(const std::string& method, const std::string& url, int timeoutSeconds) override {
        PreparedRequest request;
        Prepare(request, settings, method, url, timeoutSeconds, TimeoutKind::Total);
        std::string body;
        curl_easy_setopt(request.Handle.get(), CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(request.Handle.get(), CURLOPT_WRITEDATA, &body);
        // The caller may want to know which key the server showed, to pin it from then on.
        curl_easy_setopt(request.Handle.get(), CURLOPT_CERTINFO, 1L);
        // Cleared before the request, so that after a failed one neither the pin nor the headers
        // of an earlier response can be taken for this one's.
        peerPin.clear();
        responseHeaders.clear();
        const CURLcode result = curl_easy_perform(request.Handle.get());
        if (result != CURLE_OK) {
            throw NetworkError(FailureText(result, request.ErrorText, url));
        }
        long code = 0;
        curl_easy_getinfo(request.Handle.get(), CURLINFO_RESPONSE_CODE, &code);
        *status = static_cast<int>(code);
        // Both are read from the easy handle, which is cleaned up when request goes out of scope.
        peerPin = curl::PeerPublicKeyPin(request.Handle.get());
        responseHeaders = ResponseHeaders(request.Handle.get());
        return body;
    }

    void SendAsync(const std::string& method, const std::string& url, int timeoutSeconds) override {
        if (settings.Reader) {
            // The transfer outlives the caller's reader: the body is read whole first.
            const ContentReader reader = std::move(settings.Reader);
            const std::string mimeType = settings.MimeType;
            // The qualified call runs the base class form, which drains the reader into an
            // ordinary body; the override would merely store the reader again.
            HttpConnection::SetStreamedRequestContent(settings.ReaderSize, reader, mimeType);
        }
        auto transfer = std::make_shared<Transfer>();
        transfer->URL = url;
        // Shared ownership keeps the status valid for a transfer that outlives this connection.
        transfer->Status = status;
        Prepare(transfer->Request, settings, method, url, timeoutSeconds, TimeoutKind::Total);
        curl_easy_setopt(transfer->Request.Handle.get(), CURLOPT_WRITEFUNCTION, DiscardBody);
        executor->Submit(std::move(transfer));
    }

    void Download(const std::string& method, const std::string& url, const std::filesystem::path& destination,
                  int timeoutSeconds, DownloadEvents events) override {
        // A connection runs one download at a time. The earlier one is cancelled before the
        // destination is opened, since both may name the same file.
        cancelDownload();
        auto transfer = std::make_shared<Transfer>();
        transfer->URL = url;
        transfer->Status = status;
        transfer->IsDownload = true;
        transfer->Destination = destination;
        transfer->Events = std::move(events);
        Prepare(transfer->Request, settings, method, url, timeoutSeconds, TimeoutKind::Idle);
        CURL* easy = transfer->Request.Handle.get();
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteDownload);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        // An empty optional compares as less than 0, so a download without a bound skips this too.
        if (transfer->Events.MaximumBytes > 0) {
            // A larger announced size fails at once; the write callback holds the bound otherwise
            // (alone for a bound of 0, which libcurl would read as none).
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                             static_cast<curl_off_t>(*transfer->Events.MaximumBytes));
        }
        // libcurl reads a timeout of 0 as no limit, so a deadline of 0 ms or less is raised to 1
        // ms.
        if (transfer->Events.Deadline) {
            // Whatever the server does, even a byte now and then, the download ends by then.
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(std::max<std::chrono::milliseconds::rep>(
                                 transfer->Events.Deadline->count(), 1)));
        }
        transfer->IdleLimit =
            std::chrono::seconds(timeoutSeconds > 0 ? timeoutSeconds : DefaultTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, WatchDownload);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
        // libcurl calls the progress function only when NOPROGRESS is off, and it is on by
        // default.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        // With 1000 bytes already on disk, the range asked for is "1000-" and the count of
        // received bytes starts at 1000. libcurl copies the range text, so the temporary string
        // may go.
        transfer->Received = transfer->Events.ResumeFrom;
        if (transfer->Events.ResumeFrom > 0) {
            curl_easy_setopt(easy, CURLOPT_RANGE,
                             (std::to_string(transfer->Events.ResumeFrom) + "-").c_str());
        }
        // A resumed download appends; one that starts over truncates the file first.
        const bool resumed = transfer->Events.ResumeFrom > 0;
#ifdef _WIN32
        // Windows names files in UTF-16; fopen would read the name in the narrow code page.
        transfer->File.reset(_wfopen(destination.c_str(), resumed ? L"ab" : L"wb"));
#else
        transfer->File.reset(std::fopen(destination.c_str(), resumed ? "ab" : "wb"));
#endif
        if (!transfer->File) {
            // Saved at once, because building the message can change errno.
            const int number = errno;
            throw IOError(number, "Unable to write " + platform::Utf8FromPath(destination) + ": " +
                                      std::strerror(number));
        }
        // If the executor refuses the transfer, the file is closed before it is removed, as
        // Windows does not delete a file that is open this way. With KeepPartial it stays, so
        // bytes from an earlier download are not lost. Submit gets a copy of the pointer because
        // the handler still needs the transfer.
        try {
            executor->Submit(transfer);
        } catch (...) {
            transfer->File.reset();
            if (!transfer->Events.KeepPartial) {
                std::error_code ignored;
                std::filesystem::remove(destination, ignored);
            }
            throw;
        }
        // Remembered only once submitted, so cancelDownload never hands the executor a transfer
        // that it did not accept.
        download = std::move(transfer);
    }

    int HTTPStatusCode() const override {
        return *status;
    }

    std::string ResponseHeader(const std::string& name) const override {
        // When a header occurs more than once, the first one in the list is returned.
        for (const auto& [present, value] : responseHeaders) {
            if (EqualIgnoringCase(present, name)) {
                return value;
            }
        }
        return {};
    }

private:
    // After this no event of the running download reaches its handlers.
    void cancelDownload() {
        if (!download) {
            return;
        }
        {
            // The flag is set under the transfer's own mutex, and before the executor is told to
            // cancel.
            std::lock_guard lock(download->EventsMutex);
            download->Cancelled = true;
        }
        executor->Cancel(std::move(download));
        // Leaves the pointer empty whatever Cancel did with its argument, so a repeated call
        // returns at once.
        download.reset();
    }

    std::shared_ptr<Executor> executor;
    RequestSettings settings;
    // Starts at 0, the answer before any response. It is atomic because transfers share it with
    // the thread that calls HTTPStatusCode.
    std::shared_ptr<std::atomic<int>> status = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<Transfer> download;
    std::string peerPin;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
};

} // namespace

CurlHttpClient::CurlHttpClient(std::function<void(std::exception_ptr)> unhandledFailure) {
    EnsureGlobalInit();
    // An empty std::function would throw when called, so a missing handler is replaced by one that
    // prints the failure.
    if (!unhandledFailure) {
        unhandledFailure = [](std::exception_ptr failure) {
            std::cerr << platform::FailureText(failure) << std::endl;
        };
    }
    executor = Executor::Create(std::move(unhandledFailure));
}

CurlHttpClient::~CurlHttpClient() {
    // Shut down explicitly: connections share ownership of the executor, so dropping the client's
    // pointer alone might not end it.
    executor->Shutdown();
}

std::unique_ptr<platform::HttpConnection> CurlHttpClient::CreateConnection() {
    return std::make_unique<CurlConnection>(executor, certificateAuthorities);
}

} // namespace VelmoraBundle::curl
