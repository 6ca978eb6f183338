// Messages to the page travel as POSTs to the child application, which passes them on.
#include <utility>

#include "bridge/JsonText.h"
#include "totp/AuthCode.h"
#include "view/View.h"

namespace VelmoraBundle {

void View::SendMessage(const std::string& name, const Json& data) {
    // The envelope {"name", "data"} is written straight into the body: a file's data is not
    // copied into a temporary envelope first, and the body goes to the HTTP client without a
    // copy. File names and file contents need not be UTF-8; such bytes go out replaced rather
    // than failing the whole message.
    std::string body = "{\"name\":";
    json::AppendString(body, name);
    body += ",\"data\":";
    if (data.is_null()) {
        body += "{}";
    } else {
        json::AppendCompact(body, data);
    }
    // The page pairs a reply with its request by the id the request carried.
    if (!requestId.is_null()) {
        body += ",\"id\":";
        json::AppendCompact(body, requestId);
    }
    body += '}';

    auto connection = platform.Http().CreateConnection();
    connection->SetRequestHeader("User-Agent", UserAgent);
    connection->SetRequestHeader("Bundle-Auth", AuthCodeEncode(totpInstance.Generate(platform.Time().Now())));
    connection->SetRequestContent(std::move(body), "application/json");
    applicationTrust(*connection);
    try {
        // The answer carries nothing for the host: neither its body nor its status is read.
        connection->Send("POST", URL + "/velmorabundle/" + sessionId, 0);
    } catch (const NetworkError&) {
        // A child that is gone or does not answer loses the message; the sender carries on.
    }
}

} // namespace VelmoraBundle
