// Messages to the page travel as POSTs to the child application, which passes them on.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "common/Base64.h"
#include "common/BytesReplies.h"
#include "totp/AuthCode.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

// Texts at least this long are sent from where they lie instead of being copied into the body.
constexpr std::size_t borrowedSize = 64 * 1024;

// The body of a message as it is written: text, except that one long text of plain lines (a
// file's Base64) stays where it lies in the payload and has its line breaks escaped while the
// body is sent, so that a large file is not held twice over.
class MessageBody {
public:
    // Where the next characters go: after the borrowed text once there is one.
    std::string& Text() { return lines.empty() ? head : tail; }
    // The text, quoted, in the body: false when one is held already.
    bool Borrow(std::string_view text, std::size_t lineBreaks) {
        if (!lines.empty() || text.empty()) {
            return false;
        }
        head += '"';
        lines = text;
        breaks = lineBreaks;
        tail += '"';
        return true;
    }
    bool Streamed() const { return !lines.empty(); }
    std::uint64_t Size() const { return head.size() + lines.size() + breaks + tail.size(); }
    std::string TakeText() { return std::move(head); }

    // The next bytes of the body, up to `room`; 0 at its end.
    std::size_t Read(char* buffer, std::size_t room) {
        std::size_t filled = 0;
        const auto copy = [&](const std::string& part, std::size_t& done) {
            const std::size_t count = std::min(room - filled, part.size() - done);
            std::memcpy(buffer + filled, part.data() + done, count);
            filled += count;
            done += count;
        };
        copy(head, headRead);
        while (filled < room && (escapeOpen || linesRead < lines.size())) {
            if (escapeOpen) {
                buffer[filled++] = 'n';
                escapeOpen = false;
                continue;
            }
            const char* from = lines.data() + linesRead;
            const std::size_t span = std::min(room - filled, lines.size() - linesRead);
            const void* found = std::memchr(from, '\n', span);
            const std::size_t count =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - from) : span;
            std::memcpy(buffer + filled, from, count);
            filled += count;
            linesRead += count;
            if (found) {
                // There is room for the backslash at least: the break lay within the span.
                buffer[filled++] = '\\';
                ++linesRead;
                escapeOpen = true;
            }
        }
        copy(tail, tailRead);
        return filled;
    }

private:
    std::string head;
    std::string_view lines;
    std::size_t breaks = 0;
    std::string tail;
    std::size_t headRead = 0;
    std::size_t linesRead = 0;
    std::size_t tailRead = 0;
    // The backslash of an escaped line break has been read, its "n" not yet.
    bool escapeOpen = false;
};

// File names and file contents need not be UTF-8; such bytes go out replaced rather than failing
// the whole message.
void appendJson(MessageBody& body, const Json& value) {
    body.Text() += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Text of printable ASCII and line breaks, with no quote or backslash (a file's Base64), is written
// as it is with its line breaks escaped: the library's writer would look at every one of its
// characters. Other text goes through the library. Returns false, writing nothing, for that.
bool appendPlainLines(MessageBody& body, std::string_view text) {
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
    if (text.size() >= borrowedSize && body.Borrow(text, breaks)) {
        return true;
    }
    std::string& out = body.Text();
    // Room for the envelope's closing characters too: a full string would double itself for them.
    out.reserve(out.size() + text.size() + breaks + 64);
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const void* found = breaks > 0 ? std::memchr(text.data() + at, '\n', text.size() - at) : nullptr;
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
        out.append(text.data() + at, end - at);
        if (found) {
            out += "\\n";
        }
        at = end + 1;
    }
    out += '"';
    return true;
}

// Writes the value as the library would, taking the short ways for texts, truth values and
// integers. Objects and arrays are walked down to `levels` below this one (a listing's children
// and their members); deeper ones, and other numbers, go to the library whole, so that no value
// can make this walk deep.
void appendValue(MessageBody& body, const Json& value, int levels) {
    switch (value.type()) {
    case Json::value_t::string:
        if (appendPlainLines(body, value.get_ref<const std::string&>())) {
            return;
        }
        break;
    case Json::value_t::boolean:
        body.Text() += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        body.Text() += std::to_string(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        body.Text() += std::to_string(value.get<std::uint64_t>());
        return;
    case Json::value_t::object:
        if (levels > 0) {
            body.Text() += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                body.Text() += first ? "" : ",";
                first = false;
                if (!appendPlainLines(body, key)) {
                    appendJson(body, Json(key));
                }
                body.Text() += ':';
                appendValue(body, member, levels - 1);
            }
            body.Text() += '}';
            return;
        }
        break;
    case Json::value_t::array:
        if (levels > 0) {
            body.Text() += '[';
            bool first = true;
            for (const Json& item : value) {
                body.Text() += first ? "" : ",";
                first = false;
                appendValue(body, item, levels - 1);
            }
            body.Text() += ']';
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
    MessageBody body;
    body.Text() = "{\"name\":";
    appendJson(body, Json(name));
    body.Text() += ",\"data\":";
    if (data.is_null()) {
        body.Text() += "{}";
    } else {
        // The payload, a listing's children, and each child's members.
        appendValue(body, data, 3);
    }
    // The page pairs a reply with its request by the id the request carried.
    if (!id.is_null()) {
        body.Text() += ",\"id\":";
        appendJson(body, id);
    }
    body.Text() += '}';

    auto connection = applicationConnection();
    if (body.Streamed()) {
        // Read while the exchange runs, which ends before this function returns.
        connection->SetStreamedRequestContent(
            body.Size(), [&body](char* buffer, std::size_t room) { return body.Read(buffer, room); },
            "application/json");
    } else {
        connection->SetRequestContent(body.TakeText(), "application/json");
    }
    applicationPost(*connection);
}

void View::sendBytesReply(const std::string& name, LocalFiles::FileBytes read) {
    const Json& id = fileReplyId ? *fileReplyId : requestId;
    if (read.Reply.value("result", false) == true) {
        Json head = {{"name", name}, {"data", read.Reply}};
        if (!id.is_null()) {
            head["id"] = id;
        }
        // All ASCII, so that any server takes the header as it is.
        std::string headText = head.dump(-1, ' ', true, Json::error_handler_t::replace);
        if (headText.size() <= LargestBytesReplyHead) {
            auto connection = applicationConnection();
            connection->SetRequestHeader(BytesReplyHeader, headText);
            headText = std::string();
            connection->SetRequestContent(std::move(read.Bytes), BytesReplyType);
            applicationPost(*connection);
            return;
        }
        read.Reply["data"] = Base64Encode(read.Bytes, 76);
        read.Bytes = std::string();
    }
    SendMessage(name, read.Reply);
}

std::unique_ptr<platform::HttpConnection> View::applicationConnection() {
    auto connection = platform.Http().CreateConnection();
    connection->SetRequestHeader("User-Agent", UserAgent);
    connection->SetRequestHeader("Bundle-Auth", AuthCodeEncode(totpInstance.Generate(platform.Time().Now())));
    applicationSign(*connection);
    applicationTrust(*connection);
    return connection;
}

void View::applicationPost(platform::HttpConnection& connection) {
    std::string session;
    {
        // File replies are sent from the file worker.
        std::lock_guard lock(sessionMutex);
        session = sessionId;
    }
    try {
        // The answer carries nothing for the host: neither its body nor its status is read.
        connection.Send("POST", URL + "/velmorabundle/" + session, 0);
    } catch (const NetworkError&) {
        // A child that is gone or does not answer loses the message; the sender carries on.
    }
}

} // namespace VelmoraBundle
