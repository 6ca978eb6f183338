#include "platform/gtk/WebKitViewer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>

#include "common/PageRequest.h"
#include "common/UrlOrigin.h"
#include "common/ViewerErrorPage.h"
#include "common/ViewerRules.h"
#include "platform/Guard.h"
#include "platform/PublicKeyPin.h"
#include "platform/gtk/ViewerContextMenu.h"
#include "platform/gtk/ViewerMessages.h"
#include "platform/gtk/ViewerResources.h"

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

// A page whose web process does not answer the closing question in this time lets the window go.
constexpr guint closeQuestionMilliseconds = 5000;
constexpr int mouseBackButton = 8;
constexpr int mouseForwardButton = 9;

bool isNetworkAddress(const std::string& url) {
    return url.rfind("http:", 0) == 0 || url.rfind("https:", 0) == 0;
}

bool isEmptyPage(const std::string& url) {
    return url.empty() || url == "about:blank";
}

// What the error page says went wrong.
std::string failureReason(const GError* error) {
    return error && error->message ? error->message : "The page could not be loaded.";
}

std::filesystem::path webExtensionFolder() {
    return ViewerResourcesFolder() / "web-extension";
}

} // namespace

WebKitViewer::WebKitViewer(TopWindow& window, const platform::HtmlViewerOptions& options)
    : window(window), options(options) {
    dataManager.reset(newDataManager(options.DataFolder));
    context.reset(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dataManager.get(), nullptr)));
    g_signal_connect(context.get(), "initialize-web-extensions",
                     G_CALLBACK(&WebKitViewer::onInitializeWebExtensions), this);
    downloads = std::make_unique<ViewerDownloads>(context.get(), window.Handle());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), nullptr));
    g_object_ref_sink(view);
    webView.reset(view);
    if (softwareRendering()) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    if (options.DeveloperTools) {
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
    }

    g_signal_connect(view, "decide-policy", G_CALLBACK(&WebKitViewer::onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(&WebKitViewer::onCreate), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&WebKitViewer::onLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&WebKitViewer::onLoadFailed), this);
    g_signal_connect(view, "load-failed-with-tls-errors",
                     G_CALLBACK(&WebKitViewer::onLoadFailedWithTlsErrors), this);
    g_signal_connect(view, "notify::title", G_CALLBACK(&WebKitViewer::onTitleChanged), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(&WebKitViewer::onURIChanged), this);
    g_signal_connect(view, "user-message-received", G_CALLBACK(&WebKitViewer::onUserMessage), this);
    g_signal_connect(view, "key-press-event", G_CALLBACK(&WebKitViewer::onKeyPress), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(&WebKitViewer::onButtonPress), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(&WebKitViewer::onScriptDialog), this);
    g_signal_connect(view, "close", G_CALLBACK(&WebKitViewer::onClose), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(&WebKitViewer::onPermissionRequest), this);
    g_signal_connect(view, "show-notification", G_CALLBACK(&WebKitViewer::onShowNotification), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(&WebKitViewer::onContextMenu), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebKitViewer::onProcessTerminated), this);
    g_signal_connect(view, "print", G_CALLBACK(&WebKitViewer::onPrint), this);
    g_signal_connect(view, "scroll-event", G_CALLBACK(&WebKitViewer::onScroll), this);
    // Before the engine's own handlers, which go on to give the page its drop event.
    g_signal_connect(view, "drag-data-received", G_CALLBACK(&WebKitViewer::onDragDataReceived), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(&WebKitViewer::onDragDrop), this);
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

void WebKitViewer::SetApplicationURL(const std::string& url) {
    applicationURL = ApplicationFolderURL(url);
}

bool WebKitViewer::belongsToApplication(const std::string& url) const {
    return !applicationURL.empty() && BelongsToApplication(applicationURL, url);
}

// The web process learns the application's folder when it starts, before the first load.
void WebKitViewer::onInitializeWebExtensions(WebKitWebContext* context, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    const std::string folder = webExtensionFolder().string();
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    // The extension gives the bridge to this view's page and to no other (pop-ups share the process).
    webkit_web_context_set_web_extensions_initialization_user_data(
        context,
        g_variant_new("(st)", self->applicationURL.c_str(),
                      self->webView ? webkit_web_view_get_page_id(self->webView.get()) : guint64{0}));
}

// An empty document launches the web process (and loads the extension, which learns the
// application's folder now); WebKit keeps that process for the first real page, as it has shown
// nothing of a site yet. Before SetEvents, the empty document is reported to nobody.
void WebKitViewer::WarmUp() {
    if (!closed && !events) {
        webkit_web_view_load_uri(webView.get(), "about:blank");
    }
}

void WebKitViewer::SetLocalApplicationKeyPin(const std::string& pin) {
    options.LocalApplicationKeyPin = pin;
}

void WebKitViewer::LoadURL(const std::string& url) {
    if (!closed) {
        webkit_web_view_load_uri(webView.get(), url.c_str());
    }
}

std::string WebKitViewer::CurrentURL() const {
    return closed ? std::string() : text(webkit_web_view_get_uri(webView.get()));
}

bool WebKitViewer::ConfirmClose() {
    if (closed || closeQuestion) {
        return true;
    }
    // WebKit runs the page's beforeunload handler; "close" follows unless the page objected and
    // the user chose to stay, which the script dialog below learns. A page without such a
    // handler is let go at once, inside try_close.
    closeAllowed = true;
    closeAnswered = false;
    closeQuestion = g_main_loop_new(nullptr, FALSE);
    webkit_web_view_try_close(webView.get());
    if (!closeAnswered) {
        const guint limit = g_timeout_add(
            closeQuestionMilliseconds,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_CONTINUE;
            },
            closeQuestion);
        g_main_loop_run(closeQuestion);
        g_source_remove(limit);
    }
    g_main_loop_unref(closeQuestion);
    closeQuestion = nullptr;
    return closeAllowed;
}

void WebKitViewer::answerCloseQuestion(bool allowed) {
    if (closeQuestion && !closeAnswered) {
        closeAnswered = true;
        closeAllowed = allowed;
        g_main_loop_quit(closeQuestion);
    }
}

void WebKitViewer::onClose(WebKitWebView*, gpointer data) {
    static_cast<WebKitViewer*>(data)->answerCloseQuestion(true);
}

// The page's beforeunload handler objected: the browser's usual question, as a dialog of the
// window. Other script dialogs (alert, confirm, prompt) are WebKit's own.
gboolean WebKitViewer::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        return FALSE;
    }
    GtkWidget* question = gtk_message_dialog_new(
        self->window.Handle(), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
        "This page is asking you to confirm that you want to leave.");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s",
                                             "Information you have entered may not be saved.");
    gtk_window_set_title(GTK_WINDOW(question), "Leave Page?");
    gtk_dialog_add_button(GTK_DIALOG(question), "_Stay on Page", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(question), "_Leave Page", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    const bool leave = gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(question);
    webkit_script_dialog_confirm_set_confirmed(dialog, leave);
    if (!leave) {
        self->answerCloseQuestion(false);
    }
    return TRUE;
}

void WebKitViewer::Close() {
    if (closed) {
        return;
    }
    closed = true;
    events = nullptr;
    stopLoadTimer();
    closePopups();
    downloads.reset();
    g_signal_handlers_disconnect_by_data(context.get(), this);
    g_signal_handlers_disconnect_by_data(webView.get(), this);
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
        // A pop-up without an address is one the script writes into: it gets a window of its own
        // (see onCreate). Any other new window is a navigation of this one, with its way back,
        // put to the host once.
        if (isEmptyPage(url)) {
            return FALSE;
        }
        // WebKit may still ask for the window (a link with rel="noopener"): it was decided here.
        self->newWindowDecided = url;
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

// A script's window.open(url) comes here without a new-window decision: it is a navigation of
// this window, put to the host once. A link's new window was decided (and put to the host) at
// its decision already. A pop-up without an address, which the page's script writes into, gets
// a window of its own when the page is the application's.
GtkWidget* WebKitViewer::onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    const std::string url = text(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    if (!isEmptyPage(url)) {
        if (url == self->newWindowDecided) {
            self->newWindowDecided.clear();
        } else {
            self->openHere(url);
        }
        return nullptr;
    }
    if (!self->belongsToApplication(text(webkit_web_view_get_uri(view)))) {
        return nullptr;
    }
    return self->openPopup(view);
}

void WebKitViewer::openHere(const std::string& url) {
    if (isEmptyPage(url)) {
        return;
    }
    if (!cancelLoad(url)) {
        webkit_web_view_load_uri(webView.get(), url.c_str());
    }
}

GtkWidget* WebKitViewer::openPopup(WebKitWebView* related) {
    // In the opener's web process, as a script-written window must be. WebKit gives a related
    // view's page the opener's user content whatever content manager it is made with, which is
    // why the bridge's scripts come from the web process extension, for this viewer's page alone.
    auto* popup = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related));
    GtkWidget* popupWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_transient_for(GTK_WINDOW(popupWindow), window.Handle());
    gtk_window_set_destroy_with_parent(GTK_WINDOW(popupWindow), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(popupWindow), 640, 480);
    gtk_container_add(GTK_CONTAINER(popupWindow), GTK_WIDGET(popup));
    popups.push_back(popupWindow);
    // The person may close it with its window's close button too.
    g_signal_connect(popupWindow, "destroy", G_CALLBACK(+[](GtkWidget* closed, gpointer data) {
                         auto& popups = static_cast<WebKitViewer*>(data)->popups;
                         popups.erase(std::remove(popups.begin(), popups.end(), closed), popups.end());
                     }),
                     this);
    g_signal_connect(popup, "ready-to-show", G_CALLBACK(&WebKitViewer::onPopupReady), this);
    g_signal_connect(popup, "close", G_CALLBACK(&WebKitViewer::onPopupClose), this);
    g_signal_connect(popup, "user-message-received", G_CALLBACK(&WebKitViewer::onUserMessage), this);
    g_signal_connect(popup, "decide-policy", G_CALLBACK(&WebKitViewer::onPopupDecidePolicy), this);
    g_signal_connect(popup, "load-failed", G_CALLBACK(&WebKitViewer::onPopupLoadFailed), this);
    g_signal_connect(popup, "notify::title", G_CALLBACK(+[](GObject* popupView, GParamSpec*, gpointer) {
                         GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(popupView));
                         const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(popupView));
                         if (GTK_IS_WINDOW(top) && title) {
                             gtk_window_set_title(GTK_WINDOW(top), title);
                         }
                     }),
                     nullptr);
    return GTK_WIDGET(popup);
}

// A pop-up's page goes where the host lets the viewer's own page go: an address outside the
// application is refused and put to the host. The blank page a pop-up starts with stays.
gboolean WebKitViewer::onPopupDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
        return FALSE;
    }
    const std::string url =
        text(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
    if (isEmptyPage(url) || !self->popupNavigationRefused(url)) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

bool WebKitViewer::popupNavigationRefused(const std::string& url) {
    bool cancel = false;
    if (events && !platform::RunGuarded([&] { cancel = events->onViewerCancelLoad(*this, url); })) {
        return true;
    }
    return cancel;
}

// A load that the web process refused before its request left shows nothing: the page in place
// stays.
gboolean WebKitViewer::onPopupLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer) {
    return g_str_has_prefix(text(uri).c_str(), RefusedNavigationAddress) ? TRUE : FALSE;
}

void WebKitViewer::onPopupReady(WebKitWebView* popup, gpointer) {
    gtk_widget_show_all(gtk_widget_get_toplevel(GTK_WIDGET(popup)));
}

void WebKitViewer::onPopupClose(WebKitWebView* popup, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    GtkWidget* popupWindow = gtk_widget_get_toplevel(GTK_WIDGET(popup));
    const auto found = std::find(self->popups.begin(), self->popups.end(), popupWindow);
    if (found != self->popups.end()) {
        self->popups.erase(found);
        g_signal_handlers_disconnect_by_data(popup, self);
        gtk_widget_destroy(popupWindow);
    }
}

void WebKitViewer::closePopups() {
    for (GtkWidget* popupWindow : popups) {
        GtkWidget* popup = gtk_bin_get_child(GTK_BIN(popupWindow));
        if (popup) {
            g_signal_handlers_disconnect_by_data(popup, this);
        }
        g_signal_handlers_disconnect_by_data(popupWindow, this);
        gtk_widget_destroy(popupWindow);
    }
    popups.clear();
}

// The web process refused a navigation of the top frame to an outside address before sending
// it: the host hears of it as of any navigation, and the page in place stays. Requests of the
// host's script come here too, from the view that sent them.
gboolean WebKitViewer::onUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    if (g_strcmp0(webkit_user_message_get_name(message), PageRequestMessage) == 0) {
        self->answerRequest(view, message);
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), OutsideNavigationMessage) != 0) {
        return FALSE;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        return TRUE;
    }
    const std::string url = text(g_variant_get_string(parameters, nullptr));
    if (view != self->webView.get()) {
        self->popupNavigationRefused(url);
        return TRUE;
    }
    self->refusedURL = url;
    const std::string shown = text(webkit_web_view_get_uri(self->webView.get()));
    self->cancelLoad(url);
    self->decidedURL = shown;
    return TRUE;
}

// Back and forward: Alt+Left and Alt+Right, and the mouse's back and forward buttons.
gboolean WebKitViewer::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool inspectorKey = (event->keyval == GDK_KEY_F12 && modifiers == 0) ||
                              ((event->keyval == GDK_KEY_I || event->keyval == GDK_KEY_i) &&
                               modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    if (inspectorKey && self->options.DeveloperTools) {
        webkit_web_inspector_show(webkit_web_view_get_inspector(self->webView.get()));
        return TRUE;
    }
    // Ctrl with +, - or 0 zooms (with Shift too, which + needs on many layouts).
    if ((modifiers & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK && self->events) {
        int direction = 2;
        switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            direction = 1;
            break;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            direction = -1;
            break;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            direction = 0;
            break;
        default:
            break;
        }
        if (direction != 2) {
            self->events->onViewerZoom(*self, direction);
            return TRUE;
        }
    }
    if (modifiers != GDK_MOD1_MASK) {
        return FALSE;
    }
    if (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left) {
        webkit_web_view_go_back(self->webView.get());
        return TRUE;
    }
    if (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right) {
        webkit_web_view_go_forward(self->webView.get());
        return TRUE;
    }
    return FALSE;
}

// Ctrl with the wheel zooms: a step a notch, and a step for each notch's worth of smooth scrolling.
gboolean WebKitViewer::onScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK || !self->events) {
        return FALSE;
    }
    int direction = 0;
    if (event->direction == GDK_SCROLL_UP) {
        direction = 1;
    } else if (event->direction == GDK_SCROLL_DOWN) {
        direction = -1;
    } else if (event->direction == GDK_SCROLL_SMOOTH) {
        self->zoomScrolled += event->delta_y;
        if (std::abs(self->zoomScrolled) >= 1) {
            direction = self->zoomScrolled < 0 ? 1 : -1;
            self->zoomScrolled = 0;
        }
    }
    if (direction != 0) {
        self->events->onViewerZoom(*self, direction);
    }
    return TRUE;
}

void WebKitViewer::onDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                      guint, guint, gpointer self) {
    auto* viewer = static_cast<WebKitViewer*>(self);
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) {
        return;
    }
    viewer->draggedContext = context;
    viewer->draggedFiles.clear();
    for (gchar** uri = uris; *uri; ++uri) {
        if (GCharPtr path{g_filename_from_uri(*uri, nullptr, nullptr)}) {
            viewer->draggedFiles.emplace_back(path.get());
        }
    }
    g_strfreev(uris);
}

gboolean WebKitViewer::onDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self) {
    auto* viewer = static_cast<WebKitViewer*>(self);
    if (context == viewer->draggedContext && !viewer->draggedFiles.empty() && viewer->events) {
        const std::vector<std::string> paths = std::move(viewer->draggedFiles);
        viewer->draggedFiles.clear();
        viewer->draggedContext = nullptr;
        viewer->events->onViewerFilesDropped(*viewer, paths);
    }
    return FALSE;
}

void WebKitViewer::SetZoom(double level) {
    if (!closed) {
        webkit_web_view_set_zoom_level(webView.get(), level);
    }
}

gboolean WebKitViewer::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    if (event->type != GDK_BUTTON_PRESS) {
        return FALSE;
    }
    if (event->button == mouseBackButton) {
        webkit_web_view_go_back(self->webView.get());
        return TRUE;
    }
    if (event->button == mouseForwardButton) {
        webkit_web_view_go_forward(self->webView.get());
        return TRUE;
    }
    return FALSE;
}

// Notifications of the application's own pages become desktop notifications (GrantsPagePermission
// has the rule).
gboolean WebKitViewer::onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request,
                                           gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    const PagePermission permission =
        WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) ? PagePermission::Notifications
        : WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)  ? PagePermission::ClipboardRead
                                                           : PagePermission::Other;
    if (GrantsPagePermission(permission, self->belongsToApplication(text(webkit_web_view_get_uri(view))))) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

// The page's own contextmenu handler has had its say by now: a page that prevents the default
// gets no menu at all.
gboolean WebKitViewer::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                     gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    KeepApplicationRules(menu, self->options.DeveloperTools);
    return webkit_context_menu_get_n_items(menu) == 0;
}

// A click on the desktop notification brings the window to the front and is the page's click
// (its onclick); the server's end of it is the page's close (onclose).
gboolean WebKitViewer::onShowNotification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    std::shared_ptr<WebKitNotification> kept(WEBKIT_NOTIFICATION(g_object_ref(notification)), g_object_unref);
    DesktopNotifications::Handlers handlers;
    handlers.Clicked = [self, kept] {
        self->window.Show();
        webkit_notification_clicked(kept.get());
    };
    handlers.Closed = [kept] { webkit_notification_close(kept.get()); };
    self->notifications.Show(self->window.Title(), text(webkit_notification_get_title(notification)),
                             text(webkit_notification_get_body(notification)), std::move(handlers));
    return TRUE;
}

void WebKitViewer::stopLoadTimer() {
    if (loadTimer != 0) {
        g_source_remove(loadTimer);
        loadTimer = 0;
    }
}

gboolean WebKitViewer::onLoadTimeout(gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    self->loadTimer = 0;
    self->loadTimedOut = true;
    // The load fails as cancelled, and the error page says that it timed out.
    webkit_web_view_stop_loading(self->webView.get());
    return G_SOURCE_REMOVE;
}

gboolean WebKitViewer::onPrint(WebKitWebView* view, WebKitPrintOperation* operation, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    self->printing.Print(operation, self->window.Handle(), text(webkit_web_view_get_title(view)));
    return TRUE;
}

// The viewer's own ends of the web process (its closing) are not the page's failures.
void WebKitViewer::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    if (self->closed || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !self->events) {
        return;
    }
    self->stopLoadTimer();
    self->events->onViewerProcessEnded(
        *self, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "crashed");
}

void WebKitViewer::ShowProcessEnded(const std::string& url, const std::string& reason) {
    if (!closed) {
        showErrorPage(url, reason, ErrorPageTexts::ProcessEnded);
    }
}

void WebKitViewer::showErrorPage(const std::string& url, const std::string& reason,
                                 const ErrorPageTexts& texts) {
    const std::string page = ViewerErrorPage(ViewerResourcesFolder(), url, reason, texts);
    loadFailed = true;
    failedURL = url;
    errorPageComing = true;
    webkit_web_view_load_alternate_html(webView.get(), page.c_str(), url.c_str(), nullptr);
}

void WebKitViewer::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        // The error page is a load of its own right after the failed one; the failed load has
        // already completed the document.
        self->errorPageLoad = self->errorPageComing;
        self->errorPageComing = false;
        self->loadFailed = false;
        self->loadCancelled = false;
        self->loadTimedOut = false;
        self->refusing = false;
        self->failedURL.clear();
        self->startedURL = text(webkit_web_view_get_uri(view));
        self->stopLoadTimer();
        if (!self->errorPageLoad) {
            self->loadTimer = g_timeout_add(LoadAnswerMilliseconds, &WebKitViewer::onLoadTimeout, self);
        }
        return;
    }
    if (event == WEBKIT_LOAD_COMMITTED) {
        self->stopLoadTimer(); // an answer came
        return;
    }
    if (event != WEBKIT_LOAD_FINISHED) {
        return;
    }
    self->stopLoadTimer();
    if (self->errorPageLoad) {
        self->errorPageLoad = false;
        return;
    }
    // A load that was refused, stopped or replaced by another completes no document.
    if (self->loadCancelled) {
        return;
    }
    const std::string url = text(webkit_web_view_get_uri(view));
    if (!self->loadFailed && isEmptyPage(url) && isNetworkAddress(self->startedURL)) {
        // WebKit refuses an address on a restricted port (such as 9) with an empty document.
        self->showErrorPage(self->startedURL,
                            "The address's port is one that the viewer may not connect to.");
    }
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
    self->stopLoadTimer();
    const std::string url = text(uri);
    const bool timedOut = self->loadTimedOut;
    self->loadTimedOut = false;
    const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    if (self->refusing || (cancelled && !timedOut) || url == self->refusedURL ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        self->refusedURL.clear();
        self->loadCancelled = true;
        return TRUE; // nothing to show: the page in place stays
    }
    // A failed load of something that is no address on the network (about:blank, data:) has
    // nothing to try again, and nothing to ask the host about.
    if (!isNetworkAddress(url)) {
        self->loadCancelled = true;
        return TRUE;
    }
    // A load that failed before any answer came was never put to the host.
    const std::string shown = text(webkit_web_view_get_uri(view));
    if (url != self->decidedURL && self->cancelLoad(url)) {
        self->decidedURL = shown;
        self->loadCancelled = true;
        return TRUE;
    }
    // The host's own page says what failed, in place of the page; the window is shown so that
    // the user sees it.
    self->decidedURL = url;
    self->showErrorPage(url, timedOut ? "The application did not answer in time." : failureReason(error));
    return TRUE;
}

gboolean WebKitViewer::onLoadFailedWithTlsErrors(WebKitWebView* view, gchar* uri,
                                                 GTlsCertificate* certificate, GTlsCertificateFlags,
                                                 gpointer data) {
    auto* self = static_cast<WebKitViewer*>(data);
    const std::string url = text(uri);
    if (!AcceptsSelfSignedCertificate(self->options.LocalApplicationURL, url) ||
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
    if (isEmptyPage(url) || url == self->decidedURL || webkit_web_view_is_loading(self->webView.get())) {
        return;
    }
    // A move within the document that raised no decision (history.pushState) or could not be
    // refused (a fragment set by script): reported, and it stays.
    self->cancelLoad(url);
}

// Every request is answered, so that the page's promise settles; one the host does not take is
// answered with empty text. Who sent it is what the viewer knows: the view the message came from
// and, from the web process, whether its frame is that view's top frame.
void WebKitViewer::answerRequest(WebKitWebView* view, WebKitUserMessage* message) {
    std::string answer;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (events && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bs)"))) {
        gboolean mainFrame = FALSE;
        const char* requestText = nullptr;
        g_variant_get(parameters, "(b&s)", &mainFrame, &requestText);
        std::optional<PageRequest> request = ReadPageRequest(requestText ? requestText : "");
        if (request) {
            const platform::RequestSender sender{view == webView.get(), mainFrame != FALSE,
                                                 text(webkit_web_view_get_uri(view))};
            platform::RunGuarded([&] {
                answer =
                    events->onViewerJavaScriptRequest(*this, sender, request->Method, request->Parameters);
            });
        }
    }
    webkit_user_message_send_reply(
        message, webkit_user_message_new(PageRequestMessage, g_variant_new_string(answer.c_str())));
}

} // namespace VelmoraBundle::gtk
