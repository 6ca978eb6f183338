// Messages to the page travel as POSTs to the child application, which passes them on.
#include <mutex>
#include <string_view>
#include <utility>

#include "totp/AuthCode.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

// File names and file contents need not be UTF-8; such bytes go out replaced rather than failing
// the whole message.
void appendJson(std::string& body, const Json& value) {
    body += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Text of printable ASCII and line breaks, with no quote or backslash (a file's Base64), is written
// as it is with its line breaks escaped: the library's writer would look at every one of its
// characters. Other text goes through the library. Returns false, writing nothing, for that.
bool appendPlainLines(std::string& body, std::string_view text) {
    bool plain = true;
    for (const char c : text) {
        plain &= (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') || c == '\n';
    }
    if (!plain) {
        return false;
    }
    body.reserve(body.size() + text.size() + text.size() / 64 + 2);
    body += '"';
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        body.append(text, start, end - start);
        if (end < text.size()) {
            body += "\\n";
        }
        start = end + 1;
    }
    body += '"';
    return true;
}

// The payload's members one by one, so that a long text among them takes the short way.
void appendData(std::string& body, const Json& data) {
    if (data.is_null()) {
        body += "{}";
        return;
    }
    if (!data.is_object()) {
        appendJson(body, data);
        return;
    }
    body += '{';
    bool first = true;
    for (const auto& [key, value] : data.items()) {
        if (!first) {
            body += ',';
        }
        first = false;
        appendJson(body, Json(key));
        body += ':';
        if (!value.is_string() || !appendPlainLines(body, value.get_ref<const std::string&>())) {
            appendJson(body, value);
        }
    }
    body += '}';
}

} // namespace

void View::SendMessage(const std::string& name, const Json& data) {
    // The envelope {"name", "data"} is written straight into the body, without a copy of the
    // payload in a temporary envelope first.
    std::string body = "{\"name\":";
    appendJson(body, Json(name));
    body += ",\"data\":";
    appendData(body, data);
    body += '}';

    std::string session;
    {
        // File replies are sent from the file worker.
        std::lock_guard lock(sessionMutex);
        session = sessionId;
    }
    auto connection = platform.Http().CreateConnection();
    connection->SetRequestHeader("User-Agent", UserAgent);
    connection->SetRequestHeader("Bundle-Auth", AuthCodeEncode(totpInstance.Generate(platform.Time().Now())));
    connection->SetRequestContent(std::move(body), "application/json");
    applicationTrust(*connection);
    try {
        // The answer carries nothing for the host: neither its body nor its status is read.
        connection->Send("POST", URL + "/velmorabundle/" + session, 0);
    } catch (const NetworkError&) {
        // A child that is gone or does not answer loses the message; the sender carries on.
    }
}

} // namespace VelmoraBundle
