#pragma once
// The HTML viewer over WebKitGTK: one web view with website data and a script world of its own
// for the bridge, placed in its window's content area.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ViewerErrorPage.h"
#include "platform/HtmlViewer.h"
#include "platform/Platform.h"
#include "platform/gtk/DesktopNotifications.h"
#include "platform/gtk/GLibHandles.h"
#include "platform/gtk/TopWindow.h"
#include "platform/gtk/ViewerDownloads.h"
#include "platform/gtk/ViewerPrinting.h"
#include "platform/gtk/ViewerResources.h"

namespace VelmoraBundle::gtk {

class WebKitViewer final : public platform::HtmlViewer {
public:
    WebKitViewer(TopWindow& window, const platform::HtmlViewerOptions& options);
    ~WebKitViewer() override;
    WebKitViewer(const WebKitViewer&) = delete;
    WebKitViewer& operator=(const WebKitViewer&) = delete;

    void SetUserAgent(const std::string& userAgent) override;
    void SetEvents(platform::HtmlViewerEvents* events) override { this->events = events; }
    void AddToWindow() override;
    void SetLocks(bool left, bool top, bool right, bool bottom) override;

    int Left() const override { return bounds().Left; }
    int Top() const override { return bounds().Top; }
    int Width() const override { return bounds().Width; }
    int Height() const override { return bounds().Height; }
    void SetBounds(int left, int top, int width, int height) override;

    void SetApplicationURL(const std::string& url) override;
    void WarmUp() override;
    void SetLocalApplicationKeyPin(const std::string& pin) override;
    void LoadURL(const std::string& url) override;
    std::string CurrentURL() const override;
    bool ConfirmClose() override;
    void ShowProcessEnded(const std::string& url, const std::string& reason) override;
    void SetZoom(double level) override;
    void Close() override;

    WebKitWebView* Handle() const { return webView.get(); }

private:
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static gboolean onLoadFailedWithTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate* certificate,
                                              GTlsCertificateFlags, gpointer self);
    static void onTitleChanged(GObject*, GParamSpec*, gpointer self);
    static void onURIChanged(GObject*, GParamSpec*, gpointer self);
    static gboolean onUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
    static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean onScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
    static void onDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                   guint, guint, gpointer self);
    static gboolean onDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static void onClose(WebKitWebView*, gpointer self);
    static gboolean onPrint(WebKitWebView*, WebKitPrintOperation* operation, gpointer self);
    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static gboolean onShowNotification(WebKitWebView*, WebKitNotification* notification, gpointer self);
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer self);
    static void onInitializeWebExtensions(WebKitWebContext* context, gpointer self);
    static gboolean onLoadTimeout(gpointer self);
    static gboolean onPopupDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self);
    static gboolean onPopupLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
    static void onPopupReady(WebKitWebView* popup, gpointer self);
    static void onPopupClose(WebKitWebView* popup, gpointer self);

    // Shows the host's own page for a failed load of url in place of the page.
    void showErrorPage(const std::string& url, const std::string& reason,
                       const ErrorPageTexts& texts = ErrorPageTexts::LoadFailed);
    void stopLoadTimer();
    // A window of its own for a pop-up that the page's script writes into.
    GtkWidget* openPopup(WebKitWebView* related);
    void closePopups();
    // Ends the closing question with the page's answer.
    void answerCloseQuestion(bool allowed);
    bool belongsToApplication(const std::string& url) const;

    // Asks the host about a navigation of the page; true cancels it.
    bool cancelLoad(const std::string& url);
    // A page that asked for a new window: loaded in this one unless the host cancels it.
    void openHere(const std::string& url);
    // Whether the URL only moves to a fragment of the document shown now.
    bool sameDocument(const std::string& url) const;
    // Puts a pop-up's navigation to the host; true refuses it.
    bool popupNavigationRefused(const std::string& url);
    // Answers a request of the host's script that came from view.
    void answerRequest(WebKitWebView* view, WebKitUserMessage* message);
    Bounds bounds() const;

    TopWindow& window;
    platform::HtmlViewerOptions options;
    platform::HtmlViewerEvents* events = nullptr;

    GObjectPtr<WebKitWebsiteDataManager> dataManager;
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitWebView> webView;
    bool added = false;
    bool closed = false;
    Bounds pending;             // where the view goes when it is added
    std::string applicationURL; // the folder the application's pages are in
    std::unique_ptr<ViewerDownloads> downloads;
    std::vector<GtkWidget*> popups; // windows of script-written pop-ups, closed with the viewer
    guint loadTimer = 0;            // a load of the page that has had no answer yet
    bool loadTimedOut = false;
    std::string refusedURL;       // the last top-frame navigation the web process refused
    std::string newWindowDecided; // a link's new window, decided before WebKit asks to create it
    // The closing question to the page: running while a nested loop waits for its answer.
    GMainLoop* closeQuestion = nullptr;
    bool closeAllowed = true;
    bool closeAnswered = false;

    // The URL last put to the host: a URL change that did not pass through it (history.pushState,
    // script-made fragment moves) is reported after the fact.
    std::string decidedURL;
    std::string failedURL;  // the main-frame load that failed, until the next load starts
    std::string startedURL; // the address the load now running started for
    bool loadFailed = false;
    bool loadCancelled = false;
    bool errorPageComing = false; // WebKit's error page for the failed load is on its way
    bool errorPageLoad = false;   // the load now running shows that error page
    bool refusing = false;        // the page's load now running was refused by the host
    ViewerPrinting printing;
    double zoomScrolled = 0; // smooth scrolling with Ctrl held, not yet a whole step
    // The local files of the drag over the page now (the engine asks for them while it moves).
    GdkDragContext* draggedContext = nullptr;
    std::vector<std::string> draggedFiles;
    // Last, so that it goes first: its handlers use the view and the window.
    DesktopNotifications notifications;
};

} // namespace VelmoraBundle::gtk
