#pragma once
// What a connection has been told about its next request, and how an easy handle is set up for it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Http.h"
#include "platform/curl/CurlHandles.h"

namespace VelmoraBundle::curl {

// The client's time-out when a caller passes 0.
inline constexpr int DefaultTimeoutSeconds = 30;
// Redirects followed for one GET before it fails.
inline constexpr long MaximumRedirects = 10;

struct RequestSettings {
    std::vector<std::pair<std::string, std::string>> Headers;
    // Shared with the requests made from these settings: a body of many megabytes is not copied
    // again for each of them.
    std::shared_ptr<const std::string> Content = std::make_shared<const std::string>();
    // Instead of Content: a body read while it is sent, of ReaderSize bytes.
    platform::HttpConnection::ContentReader Reader;
    std::uint64_t ReaderSize = 0;
    std::string MimeType;
    bool HasContent = false;
    bool ValidateCertificates = true;
    // A PEM file of the certificate authorities that HTTPS servers are checked against instead
    // of the system's; empty: the system's.
    std::string CertificateAuthorities;
    // "sha256//…": only a server with this public key is accepted, instead of the checks above.
    std::string PinnedPublicKey;
};

// How the time-out counts: the whole exchange, or the time without any data arriving (the
// caller watches that one; Prepare sets only the connection time-out for it).
enum class TimeoutKind { Total, Idle };

// The parts of a request that must live as long as its transfer runs.
struct PreparedRequest {
    Easy Handle;
    HeaderList Headers;
    std::shared_ptr<const std::string> Content;
    platform::HttpConnection::ContentReader Reader;
    char ErrorText[CURL_ERROR_SIZE] = {};
};

// A fresh easy handle set up for the request; the body still needs its write callback.
// GET follows redirects (http and https only) with the same certificate checks. Raises
// NetworkError when libcurl refuses the settings.
void Prepare(PreparedRequest& request, const RequestSettings& settings, const std::string& method,
             const std::string& url, int timeoutSeconds, TimeoutKind timeoutKind);

// The pin ("sha256//" and Base64 of the SHA-256 of the DER public key) of the certificate that
// the server of a finished HTTPS transfer presented; empty when there was none. The transfer
// must have been made with CURLOPT_CERTINFO.
std::string PeerPublicKeyPin(CURL* easy);

// The headers of the last response of a finished transfer, as name and value.
std::vector<std::pair<std::string, std::string>> ResponseHeaders(CURL* easy);

// The libcurl failure as a message text naming the URL.
std::string FailureText(CURLcode code, const char* errorText, const std::string& url);

} // namespace VelmoraBundle::curl
