#pragma once
// The HTTP client over libcurl: one easy handle per request. Synchronous requests run on the
// caller's thread; asynchronous requests and downloads run on the client's one background thread.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/Http.h"

namespace VelmoraBundle::curl {

class Executor;

class CurlHttpClient final : public platform::HttpClient {
public:
    // unhandledFailure receives what escapes a download's event handler, on the client's
    // thread (the composer posts it on to the user-interface thread). Without one the failure's
    // text goes to standard error.
    explicit CurlHttpClient(std::function<void(std::exception_ptr)> unhandledFailure = {});
    // Ends the background thread; downloads still running end with their Failed event and
    // asynchronous requests still running are dropped.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    std::unique_ptr<platform::HttpConnection> CreateConnection() override;

    // Connections created from now on check HTTPS servers against the certificate authorities
    // of this PEM file instead of the system's (a private release server, a test CA); an empty
    // path returns to the system's.
    void TrustCertificateAuthorities(const std::filesystem::path& pemFile) {
        certificateAuthorities = pemFile;
    }

private:
    std::shared_ptr<Executor> executor;
    std::filesystem::path certificateAuthorities;
};

} // namespace VelmoraBundle::curl
