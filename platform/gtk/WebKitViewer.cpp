#include "platform/gtk/WebKitViewer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "platform/Guard.h"
#include "platform/PublicKeyPin.h"
#include "platform/gtk/PageBridgeScripts.h"
#include "common/UrlOrigin.h"
#include "platform/gtk/PageRequest.h"

namespace VelmoraBundle::gtk {

namespace {

std::string text(const char* value) {
    return value ? value : "";
}

// Whether pages would be composited without a GPU: no render node this user may open, or Mesa
// told to render in software. Compositing in software then costs start-up time and memory and
// gains nothing, so the viewer does without it; with a GPU it keeps WebKit's own choice.
bool softwareRendering() {
    const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced && *forced && std::string(forced) != "0") {
        return true;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0 &&
            ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
            return false;
        }
    }
    return true;
}

// The data manager keeps this viewer's cache, cookies and storage in its own folder, so that
// two applications never share them; without a folder nothing is kept beyond the session.
WebKitWebsiteDataManager* newDataManager(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return webkit_website_data_manager_new_ephemeral();
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string data = (folder / "data").string();
    const std::string cache = (folder / "cache").string();
    auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                    "base-cache-directory", cache.c_str(), nullptr);
    const std::string cookies = (folder / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return manager;
}

// Only the child's own HTTPS server on the loopback address may present a certificate that
// nobody vouches for: it makes one at every start.
// The certificate carries the key that the child showed the host at its first answer; with no
// key known (a child the host did not start) any certificate of the child's address does.
bool carriesPinnedKey(const std::string& pin, GTlsCertificate* certificate) {
    if (pin.empty()) {
        return true;
    }
    GByteArray* der = nullptr;
    g_object_get(certificate, "certificate", &der, nullptr);
    if (!der) {
        return false;
    }
    const std::string shown =
        platform::PublicKeyPinOfDer(std::string_view(reinterpret_cast<const char*>(der->data), der->len));
    g_byte_array_unref(der);
    return shown == pin;
}

bool acceptsSelfSigned(const std::string& localApplicationURL, const std::string& url) {
    std::string base = localApplicationURL;
    std::transform(base.begin(), base.end(), base.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string loopback = "https://127.0.0.1";
    const bool secureLoopback =
        base.rfind(loopback, 0) == 0 &&
        (base.size() == loopback.size() || base[loopback.size()] == ':' || base[loopback.size()] == '/');
    return secureLoopback && BelongsToApplication(localApplicationURL, url);
}

} // namespace

WebKitViewer::WebKitViewer(TopWindow& window, const platform::HtmlViewerOptions& options)
    : window(window), options(options) {
    dataManager.reset(newDataManager(options.DataFolder));
    context.reset(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dataManager.get(), nullptr)));

    contentManager.reset(webkit_user_content_manager_new());
    g_signal_connect(contentManager.get(), "script-message-with-reply-received::velmoraBundle",
                     G_CALLBACK(&WebKitViewer::onScriptMessage), this);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            contentManager.get(), HostMessageHandler, HostScriptWorld)) {
        throw std::runtime_error("Failed to register the page's message handler.");
    }
    WebKitUserScript* hostScript = webkit_user_script_new_for_world(
        HostBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        HostScriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(contentManager.get(), hostScript);
    webkit_user_script_unref(hostScript);
    WebKitUserScript* pageScript =
        webkit_user_script_new(PageBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contentManager.get(), pageScript);
    webkit_user_script_unref(pageScript);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                              "user-content-manager", contentManager.get(), nullptr));
    g_object_ref_sink(view);
    webView.reset(view);
    if (softwareRendering()) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }

    g_signal_connect(view, "decide-policy", G_CALLBACK(&WebKitViewer::onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(&WebKitViewer::onCreate), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&WebKitViewer::onLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&WebKitViewer::onLoadFailed), this);
    g_signal_connect(view, "load-failed-with-tls-errors",
                     G_CALLBACK(&WebKitViewer::onLoadFailedWithTlsErrors), this);
    g_signal_connect(view, "notify::title", G_CALLBACK(&WebKitViewer::onTitleChanged), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(&WebKitViewer::onURIChanged), this);
}

WebKitViewer::~WebKitViewer() {
    Close();
}

void WebKitViewer::SetUserAgent(const std::string& userAgent) {
    webkit_settings_set_user_agent(webkit_web_view_get_settings(webView.get()), userAgent.c_str());
}

void WebKitViewer::AddToWindow() {
    if (added || closed) {
        return;
    }
    window.Layout().Put(GTK_WIDGET(webView.get()), pending);
    gtk_widget_show(GTK_WIDGET(webView.get()));
    added = true;
}

void WebKitViewer::SetLocks(bool left, bool top, bool right, bool bottom) {
    if (added) {
        window.Layout().SetLocks(GTK_WIDGET(webView.get()), EdgeLocks{left, top, right, bottom});
    }
}

void WebKitViewer::SetBounds(int left, int top, int width, int height) {
    pending = Bounds{left, top, width, height};
    if (added) {
        window.Layout().SetBounds(GTK_WIDGET(webView.get()), pending);
    }
}

Bounds WebKitViewer::bounds() const {
    return added ? window.Layout().BoundsOf(GTK_WIDGET(webView.get())) : pending;
}

void WebKitViewer::LoadURL(const std::string& url) {
    if (!closed) {
        webkit_web_view_load_uri(webView.get(), url.c_str());
    }
}

std::string WebKitViewer::CurrentURL() const {
    return closed ? std::string() : text(webkit_web_view_get_uri(webView.get()));
}

void WebKitViewer::Close() {
    if (closed) {
        return;
    }
    closed = true;
    events = nullptr;
    g_signal_handlers_disconnect_by_data(webView.get(), this);
    g_signal_handlers_disconnect_by_data(contentManager.get(), this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(
        contentManager.get(), HostMessageHandler, HostScriptWorld);
    webkit_web_view_stop_loading(webView.get());
    if (added) {
        window.Layout().Remove(GTK_WIDGET(webView.get()));
        added = false;
    }
    gtk_widget_destroy(GTK_WIDGET(webView.get()));
}

bool WebKitViewer::cancelLoad(const std::string& url) {
    decidedURL = url;
    bool cancel = false;
    if (events && !platform::RunGuarded([&] { cancel = events->onViewerCancelLoad(*this, url); })) {
        // A failing handler ends the program; the page does not move meanwhile.
        return true;
    }
    return cancel;
}

bool WebKitViewer::sameDocument(const std::string& url) const {
    const std::string current = text(webkit_web_view_get_uri(webView.get()));
    const auto base = [](const std::string& address) { return address.substr(0, address.find('#')); };
    return !current.empty() && url.find('#') != std::string::npos && base(url) == base(current);
}

// WebKit raises navigation decisions for the page and for every frame inside it alike, and
// tells them apart nowhere. A move within the page's own document is put to the host at its
// decision; a load of another document is put to it when the answer for the page's own main
// resource arrives, which WebKit marks, so that frames inside the page load unasked. A refused
// load shows nothing of itself: the page in place stays.
gboolean WebKitViewer::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            return FALSE;
        }
        const std::string url =
            text(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
        const std::string shown = text(webkit_web_view_get_uri(view));
        if (self->cancelLoad(url)) {
            self->refusing = true;
            self->decidedURL = shown;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const std::string url = text(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // The viewer never opens a second window: the host hears of it like of any navigation.
        self->openHere(url);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (self->sameDocument(url) && self->cancelLoad(url)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

GtkWidget* WebKitViewer::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    self->openHere(text(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))));
    return nullptr;
}

void WebKitViewer::openHere(const std::string& url) {
    // An empty pop-up (window.open() without an address) has nowhere to go.
    if (url.empty() || url == "about:blank") {
        return;
    }
    if (!cancelLoad(url)) {
        webkit_web_view_load_uri(webView.get(), url.c_str());
    }
}

void WebKitViewer::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        // WebKit shows its error page as a load of its own right after the failed one; the
        // failed load has already completed the document.
        self->errorPageLoad = self->errorPageComing;
        self->errorPageComing = false;
        self->loadFailed = false;
        self->loadCancelled = false;
        self->refusing = false;
        self->failedURL.clear();
        return;
    }
    if (event != WEBKIT_LOAD_FINISHED) {
        return;
    }
    if (self->errorPageLoad) {
        self->errorPageLoad = false;
        return;
    }
    // A load that was refused, stopped or replaced by another completes no document.
    if (self->loadCancelled) {
        return;
    }
    const std::string url = text(webkit_web_view_get_uri(view));
    if (!self->loadFailed && url != self->decidedURL) {
        // Moved within the document (history.pushState) while it was still loading.
        self->cancelLoad(url);
    }
    const std::string document = self->loadFailed ? self->failedURL : url;
    if (self->events) {
        platform::RunGuarded([&] { self->events->onViewerDocumentComplete(*self, document); });
    }
}

gboolean WebKitViewer::onLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error,
                                    gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    if (self->refusing || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        self->loadCancelled = true;
        return TRUE; // nothing to show: the page in place stays
    }
    // A load that failed before any answer came was never put to the host.
    const std::string url = text(uri);
    const std::string shown = text(webkit_web_view_get_uri(view));
    if (url != self->decidedURL && self->cancelLoad(url)) {
        self->decidedURL = shown;
        self->loadCancelled = true;
        return TRUE;
    }
    // WebKit shows its error page; the window is still shown so that the user sees it.
    self->loadFailed = true;
    self->failedURL = url;
    self->errorPageComing = true;
    return FALSE;
}

gboolean WebKitViewer::onLoadFailedWithTlsErrors(WebKitWebView* view, gchar* uri,
                                                 GTlsCertificate* certificate, GTlsCertificateFlags,
                                                 gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    const std::string url = text(uri);
    if (!acceptsSelfSigned(self->options.LocalApplicationURL, url) ||
        !carriesPinnedKey(self->options.LocalApplicationKeyPin, certificate)) {
        return FALSE; // the error page says why
    }
    // The exception holds for this certificate on the loopback host, and for no other. The
    // refused load completes no document; the load again below does.
    self->loadCancelled = true;
    webkit_web_context_allow_tls_certificate_for_host(self->context.get(), certificate, "127.0.0.1");
    webkit_web_view_load_uri(view, url.c_str());
    return TRUE;
}

void WebKitViewer::onTitleChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    const std::string title = text(webkit_web_view_get_title(self->webView.get()));
    if (self->events) {
        platform::RunGuarded([&] { self->events->onViewerTitleChanged(*self, title); });
    }
}

void WebKitViewer::onURIChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    const std::string url = text(webkit_web_view_get_uri(self->webView.get()));
    // During a load the load's own events speak for it.
    if (url.empty() || url == self->decidedURL || webkit_web_view_is_loading(self->webView.get())) {
        return;
    }
    // A move within the document that raised no decision (history.pushState) or could not be
    // refused (a fragment set by script): reported, and it stays.
    self->cancelLoad(url);
}

std::string WebKitViewer::answerRequest(PageRequest request) {
    std::string answer;
    if (events) {
        platform::RunGuarded(
            [&] { answer = events->onViewerJavaScriptRequest(*this, request.Method, request.Parameters); });
    }
    return answer;
}

gboolean WebKitViewer::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    std::string answer;
    if (jsc_value_is_string(value)) {
        // The text is read where it lies and let go before the request is handled: a save of a
        // large file is then held once by the request, not three times over.
        GCharPtr message(jsc_value_to_string(value));
        std::optional<PageRequest> request = ReadPageRequest(message ? message.get() : "");
        message.reset();
        if (request) {
            answer = self->answerRequest(std::move(*request));
        }
    }
    GObjectPtr<JSCValue> result(jsc_value_new_string(jsc_value_get_context(value), answer.c_str()));
    webkit_script_message_reply_return_value(reply, result.get());
    return TRUE;
}

} // namespace VelmoraBundle::gtk
