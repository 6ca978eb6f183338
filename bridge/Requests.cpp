// Requests of the page's script: the session announcement and authenticated bridge messages,
// and the dispatch of a bridge message by its name.
#include <algorithm>
#include <cctype>
#include <exception>
#include <type_traits>
#include <variant>

#include "totp/AuthCode.h"
#include "common/JsonAccess.h"
#include "bridge/JsonRead.h"
#include "platform/Guard.h"
#include "common/UrlOrigin.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

bool sameText(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The text without white space at either end, as a view: an envelope may carry a file of hundreds
// of megabytes, not to be copied for this.
std::string_view trimmed(const std::string& text) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    return first < last ? std::string_view(&*first, static_cast<std::size_t>(last - first))
                        : std::string_view();
}

// One log line: control characters of the page's text must not start lines of their own.
std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](unsigned char c) { return std::iscntrl(c) != 0; }, ' ');
    return text;
}

Json settingJson(const SettingValue& value) {
    return std::visit(
        [](const auto& held) -> Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
                return nullptr;
            } else {
                return held;
            }
        },
        value);
}

} // namespace

std::string View::onViewerJavaScriptRequest(platform::HtmlViewer& viewer, const std::string& method,
                                            const std::vector<std::string>& parameters) {
    // Only the application's own pages may talk to the host: a page the viewer was led away to
    // would otherwise reach the file and dialog services.
    if (parameters.empty() || !BelongsToApplication(URL, viewer.CurrentURL())) {
        return {};
    }

    if (sameText(method, "internal_sessionId")) {
        if (!sessionId.empty()) {
            return {};
        }
        sessionId = parameters[0];
        auto connection = platform.Http().CreateConnection();
        connection->SetRequestHeader("User-Agent", UserAgent);
        connection->SetRequestHeader("Bundle-Auth",
                                     AuthCodeEncode(totpInstance.Generate(platform.Time().Now())));
        connection->SetRequestHeader("Bundle-Data", "True");
        connection->SetRequestContent(getSystemData(), "application/json");
        connection->SetCertificateValidation(false);
        applicationTrust(*connection);
        try {
            connection->SendAsync("POST", URL + "/velmorabundle/" + sessionId, 1);
        } catch (const NetworkError&) {
            // Nobody waits for the announcement's answer, nor for its failure.
        }
        return {};
    }

    const auto code = AuthCodeDecode(method);
    if (!code || !totpInstance.Verify(*code)) {
        return {};
    }

    Json envelope;
    try {
        const std::string_view text = trimmed(parameters[0]);
        envelope = text.empty() ? Json::object() : json::Read(text);
    } catch (...) {
        return {};
    }

    // From here on a fault belongs to this one message: it is logged and the message dropped,
    // so that a faulty page cannot end the application and its child.
    std::string name;
    // A dialog's nested loop may handle another message meanwhile; each keeps its own id.
    struct RequestIdScope {
        Json& current;
        Json saved;
        ~RequestIdScope() { current = std::move(saved); }
    } idScope{requestId, std::move(requestId)};
    requestId = envelope.is_object() && envelope.contains("id") ? envelope["id"] : Json();
    try {
        name = json::MemberText(envelope, "method");
        handleEvent(name, json::MemberObject(envelope, "parameters"));
    } catch (...) {
        platform.Log().Warning(oneLine("Bridge message \"" + name +
                                        "\" dropped: " + platform::FailureText(std::current_exception())));
    }
    return {};
}

void View::handleEvent(const std::string& name, const Json& parameters) {
    const auto is = [&name](const char* row) { return sameText(name, row); };

    if (is("internal_windowChanged")) {
        if (!parameters.is_array()) {
            window->SetModified(json::MemberBool(parameters, "value"));
        }
    } else if (is("internal_settingRead")) {
        if (parameters.is_array()) {
            return;
        }
        try {
            const std::string settingName = json::MemberText(parameters, "name");
            const std::string defaultValue = json::MemberText(parameters, "value");
            Json reply = Json::object();
            reply["name"] = settingName;
            reply["value"] = settingJson(SettingRead(settingName, defaultValue));
            SendMessage("internal_settingRead", reply);
        } catch (const JsonError&) {
        }
    } else if (is("internal_settingWrite")) {
        if (parameters.is_array()) {
            return;
        }
        try {
            const std::string settingName = json::MemberText(parameters, "name");
            SettingWrite(settingName, json::MemberText(parameters, "value"));
        } catch (const JsonError&) {
        }
    } else if (is("internal_quit")) {
        if (!parameters.is_array()) {
            ShutDown(static_cast<int>(json::MemberInteger(parameters, "value")));
        }
    } else if (is("internal_fileSelect")) {
        receivedFileSelect(parameters);
    } else if (is("internal_fileSaveDialog")) {
        receivedFileSaveDialog(parameters);
    } else if (is("internal_fileSave")) {
        receivedFileSave(parameters);
    } else if (is("internal_folderSelect")) {
        receivedFolderSelect(parameters);
    } else if (is("internal_messageDialog")) {
        receivedMessageDialog(parameters);
    } else if (is("internal_windowMessage")) {
        receivedWindowMessage(json::MemberText(parameters, "value"));
    } else if (is("internal_directoryListing")) {
        try {
            receivedDirectoryListing(json::MemberText(parameters, "path"));
        } catch (const JsonError&) {
        }
    } else if (is("internal_fileRead")) {
        try {
            receivedFileRead(json::MemberText(parameters, "path"));
        } catch (const JsonError&) {
        }
    } else {
        MessageReceived(name, parameters);
    }
}

} // namespace VelmoraBundle
