/*
 * Builds a libcurl easy handle from a connection's settings, and reads the pin, the headers or a
 * failure text back from one that has finished. Prepare fills a PreparedRequest that the caller
 * owns. The handle keeps raw pointers into it, to the error buffer, the body or reader and the
 * header list, so it must neither move nor be destroyed before the transfer ends. Later changes to
 * the settings do not reach a request already prepared.
 */
#include "platform/curl/CurlRequest.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "common/TextCompare.h"
#include "platform/Errors.h"
#include "platform/PublicKeyPin.h"

namespace VelmoraBundle::curl {

// Concurrent first callers wait for the one that initialises. If that one throws, the flag stays
// unset and the next request tries again.
void EnsureGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw NetworkError("Unable to initialise the HTTP client.");
        }
    });
}

namespace {

// Ignores case as HTTP does, so a caller's own "content-type" keeps Prepare from adding a second
// one from MimeType.
bool hasHeader(const RequestSettings& settings, const std::string& name) {
    for (const auto& [present, value] : settings.Headers) {
        if (EqualIgnoringCase(present, name)) {
            return true;
        }
    }
    return false;
}

void append(HeaderList& list, const std::string& line) {
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (!extended) {
        throw NetworkError("Unable to set request header.");
    }
    (void)list.release();
    // The result is the list's head, normally the pointer already owned. Without the release
    // before it, reset would free the list just extended. On failure the old list is untouched and
    // still owned.
    list.reset(extended);
}

// Whether the URL names this machine, whose servers (the child application) no proxy can reach.
bool isLoopback(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    char* host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return false;
    }
    const std::string name = host;
    curl_free(host);
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

// An exception must not unwind through libcurl's C code, so it becomes an abort that fails the
// transfer. A result of 0 ends the body.
std::size_t readContent(char* buffer, std::size_t size, std::size_t count, void* reader) {
    try {
        return (*static_cast<platform::HttpConnection::ContentReader*>(reader))(buffer, size * count);
    } catch (...) {
        return CURL_READFUNC_ABORT;
    }
}

} // namespace

void Prepare(PreparedRequest& request, const RequestSettings& settings, const std::string& method,
             const std::string& url, int timeoutSeconds, TimeoutKind timeoutKind) {
    EnsureGlobalInit();
    request.Handle.reset(curl_easy_init());
    if (!request.Handle) {
        throw NetworkError("Unable to create an HTTP connection.");
    }
    CURL* easy = request.Handle.get();
    // Zero and negative values both become 30 seconds.
    const long seconds = timeoutSeconds > 0 ? timeoutSeconds : DefaultTimeoutSeconds;

    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request.ErrorText);
    // Keeps libcurl from using signals for time-outs, which would be unsound in a process with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Only the web's own schemes, also where a redirect points.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) != CURLE_OK) {
        throw NetworkError("Invalid URL: " + url);
    }
    if (!settings.CertificateAuthorities.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.CertificateAuthorities.c_str());
    }
    if (isLoopback(url)) {
        // An empty proxy, unlike an unset one, also overrides the proxy environment variables.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }
    if (!settings.PinnedPublicKey.empty()) {
        // The pin is checked whatever the other checks say; a certificate that the server made
        // itself would fail those.
        if (curl_easy_setopt(easy, CURLOPT_PINNEDPUBLICKEY, settings.PinnedPublicKey.c_str()) != CURLE_OK) {
            // Must stop here: the two checks are switched off below, so without the pin the server
            // would not be checked at all.
            throw NetworkError("Public key pinning is not available.");
        }
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    } else if (!settings.ValidateCertificates) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    }

    if (timeoutKind == TimeoutKind::Total) {
        // Counts the body too: with 30 seconds, a download still receiving data at second 31 would
        // be cut off.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, seconds);
    } else {
        // The time without data is watched by the transfer's progress callback.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds);
    }

    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        // Release hosts answer downloads with a redirect to the file's storage.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaximumRedirects);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
        } else {
            // Replaces only the method's name. For a PUT with a reader, the CURLOPT_POST below
            // makes libcurl send a body while the request line still says PUT.
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        if (settings.Reader) {
            request.Reader = settings.Reader;
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(settings.ReaderSize));
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, readContent);
            curl_easy_setopt(easy, CURLOPT_READDATA, &request.Reader);
        } else if (settings.HasContent || method == "POST") {
            // CURLOPT_POSTFIELDS does not copy, so the request shares ownership of the bytes. The
            // explicit size lets them contain zeros, and a POST without content sends a body of
            // length 0. Other methods without content send none.
            request.Content = settings.Content;
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.Content->size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.Content->data());
        }
    }

    for (const auto& [name, value] : settings.Headers) {
        // libcurl sends "Name;" as a header with an empty value, "Name:" would remove it.
        append(request.Headers, value.empty() ? name + ";" : name + ": " + value);
    }
    if (settings.HasContent && !settings.MimeType.empty() && !hasHeader(settings, "Content-Type")) {
        append(request.Headers, "Content-Type: " + settings.MimeType);
    }
    // No waiting for "100 Continue" before a body.
    append(request.Headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.Headers.get());
}

std::string PeerPublicKeyPin(CURL* easy) {
    curl_certinfo* chain = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &chain) != CURLE_OK || !chain || chain->num_of_certs < 1) {
        return {};
    }
    // The server's own certificate comes first; its "Cert:" field holds it as PEM.
    const std::string field = "Cert:";
    for (curl_slist* item = chain->certinfo[0]; item; item = item->next) {
        const std::string line = item->data;
        // A prefix test: rfind from position 0 can match only at the start of the line.
        if (line.rfind(field, 0) != 0) {
            continue;
        }
        return platform::PublicKeyPinOfPem(line.substr(field.size()));
    }
    return {};
}

std::vector<std::pair<std::string, std::string>> ResponseHeaders(CURL* easy) {
    std::vector<std::pair<std::string, std::string>> headers;
    // The last response's headers only (-1), not those of redirects before it.
    for (curl_header* header = curl_easy_nextheader(easy, CURLH_HEADER, -1, nullptr); header;
         header = curl_easy_nextheader(easy, CURLH_HEADER, -1, header)) {
        // Copied, because the header struct belongs to the handle. A name sent twice gives two
        // entries.
        headers.emplace_back(header->name, header->value);
    }
    return headers;
}

std::string FailureText(CURLcode code, const char* errorText, const std::string& url) {
    // The buffer stays empty when libcurl had nothing specific to say; the code's general
    // description then stands in.
    const std::string detail = errorText && *errorText ? errorText : curl_easy_strerror(code);
    return detail + " (" + url + ")";
}

} // namespace VelmoraBundle::curl
