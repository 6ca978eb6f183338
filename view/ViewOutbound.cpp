// Messages to the page travel as POSTs to the child application, which passes them on.
#include <cstring>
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
    // One pass that the compiler can run on many characters at once: no early way out.
    bool plain = true;
    std::size_t breaks = 0;
    for (const char c : text) {
        plain &= (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') || c == '\n';
        breaks += c == '\n';
    }
    if (!plain) {
        return false;
    }
    const std::size_t start = body.size();
    // Room for the envelope's closing characters too: a full string would double itself for them.
    body.reserve(start + text.size() + breaks + 64);
    body.resize(start + text.size() + breaks + 2);
    char* out = body.data() + start;
    *out++ = '"';
    for (std::size_t at = 0; at < text.size();) {
        const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
        std::memcpy(out, text.data() + at, end - at);
        out += end - at;
        if (found) {
            *out++ = '\\';
            *out++ = 'n';
        }
        at = end + 1;
    }
    *out = '"';
    return true;
}

// Writes the value as the library would, taking the short ways for texts, truth values and
// integers. Objects and arrays are walked down to `levels` below this one (a listing's children
// and their members); deeper ones, and other numbers, go to the library whole, so that no value
// can make this walk deep.
void appendValue(std::string& body, const Json& value, int levels) {
    switch (value.type()) {
    case Json::value_t::string:
        if (appendPlainLines(body, value.get_ref<const std::string&>())) {
            return;
        }
        break;
    case Json::value_t::boolean:
        body += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        body += std::to_string(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        body += std::to_string(value.get<std::uint64_t>());
        return;
    case Json::value_t::object:
        if (levels > 0) {
            body += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                body += first ? "" : ",";
                first = false;
                if (!appendPlainLines(body, key)) {
                    appendJson(body, Json(key));
                }
                body += ':';
                appendValue(body, member, levels - 1);
            }
            body += '}';
            return;
        }
        break;
    case Json::value_t::array:
        if (levels > 0) {
            body += '[';
            bool first = true;
            for (const Json& item : value) {
                body += first ? "" : ",";
                first = false;
                appendValue(body, item, levels - 1);
            }
            body += ']';
            return;
        }
        break;
    default:
        break;
    }
    appendJson(body, value);
}

} // namespace

thread_local const Json* View::fileReplyId = nullptr;

void View::SendMessage(const std::string& name, const Json& data) {
    const Json& id = fileReplyId ? *fileReplyId : requestId;
    // The envelope {"name", "data"} is written straight into the body, without a copy of the
    // payload in a temporary envelope first.
    std::string body = "{\"name\":";
    appendJson(body, Json(name));
    body += ",\"data\":";
    if (data.is_null()) {
        body += "{}";
    } else {
        // The payload, a listing's children, and each child's members.
        appendValue(body, data, 3);
    }
    // The page pairs a reply with its request by the id the request carried.
    if (!id.is_null()) {
        body += ",\"id\":";
        appendJson(body, id);
    }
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
