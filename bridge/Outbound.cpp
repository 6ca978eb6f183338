// Messages to the page travel as POSTs to the child application, which passes them on.
#include "bridge/AuthCode.h"
#include "view/View.h"

namespace VelmoraBundle {

void View::SendMessage(const std::string& name, const Json& data) {
    Json envelope = Json::object();
    envelope["name"] = name;
    envelope["data"] = data.is_null() ? Json::object() : data;

    auto connection = platform.Http().CreateConnection();
    connection->SetRequestHeader("User-Agent", UserAgent);
    connection->SetRequestHeader("Bundle-Auth", AuthCodeEncode(totpInstance.Generate(platform.Time().Now())));
    // File names and file contents need not be UTF-8; such bytes go out replaced rather than
    // failing the whole message.
    connection->SetRequestContent(envelope.dump(-1, ' ', false, Json::error_handler_t::replace),
                                  "application/json");
    try {
        // The answer carries nothing for the host: neither its body nor its status is read.
        connection->Send("POST", URL + "/velmorabundle/" + sessionId, 0);
    } catch (const NetworkError&) {
        // A child that is gone or does not answer loses the message; the sender carries on.
    }
}

} // namespace VelmoraBundle
