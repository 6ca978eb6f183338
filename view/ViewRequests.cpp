// Requests of the page's script: the session announcement and authenticated bridge messages,
// and the dispatch of a bridge message by its name.
#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>

#include "bridge/BridgeSender.h"
#include "bridge/MessageDispatch.h"
#include "common/JsonAccess.h"
#include "common/TextCompare.h"
#include "common/UrlOrigin.h"
#include "platform/Guard.h"
#include "totp/AuthCode.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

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

} // namespace

std::string View::onViewerJavaScriptRequest(platform::HtmlViewer&, const platform::RequestSender& sender,
                                            const std::string& method,
                                            const std::vector<std::string>& parameters) {
    if (parameters.empty() || !MayUseBridge(ApplicationFolderURL(URL), sender)) {
        return {};
    }

    if (EqualIgnoringCase(method, "internal_sessionId")) {
        std::unique_lock lock(sessionMutex);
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
        applicationSign(*connection);
        applicationTrust(*connection);
        try {
            connection->SendAsync("POST", URL + "/velmorabundle/" + sessionId, 1);
        } catch (const NetworkError&) {
            // Nobody waits for the announcement's answer, nor for its failure.
        }
        lock.unlock();
        // What the application was opened with waited for the session.
        openedDeliver();
        return {};
    }

    const auto code = AuthCodeDecode(method);
    if (!code || !totpInstance.Verify(*code)) {
        return {};
    }

    Json envelope;
    try {
        const std::string_view text = trimmed(parameters[0]);
        envelope = text.empty() ? Json::object() : json::Parse(text);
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
        (void)json::MemberObject(envelope, "parameters");
        // Moved, not copied: the payload of a save carries the whole file.
        handleEvent(name, std::move(envelope["parameters"]));
    } catch (...) {
        platform.Log().Warning(oneLine("Bridge message \"" + name +
                                       "\" dropped: " + platform::FailureText(std::current_exception())));
    }
    return {};
}

void View::handleEvent(const std::string& name, Json parameters) {
    // The view's members for the dispatch; a local class may reach them as this member function does.
    class Handlers final : public MessageHandlers {
    public:
        explicit Handlers(View& view) : view(view) {}
        void WindowChanged(bool modified) override { view.window->SetModified(modified); }
        SettingValue SettingRead(const std::string& name, const SettingValue& defaultValue) override {
            return view.SettingRead(name, defaultValue);
        }
        void SettingWrite(const std::string& name, const SettingValue& value) override {
            view.SettingWrite(name, value);
        }
        void Quit(std::int64_t status) override {
            view.ShutDown(static_cast<int>(std::clamp<std::int64_t>(status, std::numeric_limits<int>::min(),
                                                                    std::numeric_limits<int>::max())));
        }
        void FileSelect(const Json& payload) override { view.receivedFileSelect(payload); }
        void FileSaveDialog(const Json& payload) override { view.receivedFileSaveDialog(payload); }
        void FolderSelect(const Json& payload) override { view.receivedFolderSelect(payload); }
        void MessageDialog(const Json& payload) override { view.receivedMessageDialog(payload); }
        void WindowMessage(const std::string& command) override { view.receivedWindowMessage(command); }
        void FileWork(const std::string& name, std::function<Json(const LocalFiles&)> work) override {
            view.fileWork(name, std::move(work));
        }
        void FileRead(const std::string& path) override { view.fileReadWork(path); }
        void Other(const std::string& name, const Json& payload) override {
            view.MessageReceived(name, payload);
        }

    private:
        View& view;
    } handlers(*this);
    DispatchMessage(
        handlers, [this](const std::string& reply, const Json& data) { SendMessage(reply, data); }, name,
        std::move(parameters));
}

} // namespace VelmoraBundle
