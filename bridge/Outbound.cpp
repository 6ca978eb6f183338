// Messages to the page travel as POSTs to the child application, which passes them on.
#include <mutex>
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
        appendJson(body, data);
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
