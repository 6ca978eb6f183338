#pragma once
// The HTML viewer over WebKitGTK: one web view with website data, script world and message
// handler of its own, placed in its window's content area.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/HtmlViewer.h"
#include "platform/Platform.h"
#include "platform/gtk/GLibHandles.h"
#include "platform/gtk/PageRequest.h"
#include "platform/gtk/TopWindow.h"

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

    void LoadURL(const std::string& url) override;
    std::string CurrentURL() const override;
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
    static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);

    // Asks the host about a navigation of the page; true cancels it.
    bool cancelLoad(const std::string& url);
    // A page that asked for a new window: loaded in this one unless the host cancels it.
    void openHere(const std::string& url);
    // Whether the URL only moves to a fragment of the document shown now.
    bool sameDocument(const std::string& url) const;
    std::string answerRequest(PageRequest request);
    Bounds bounds() const;

    TopWindow& window;
    platform::HtmlViewerOptions options;
    platform::HtmlViewerEvents* events = nullptr;

    GObjectPtr<WebKitWebsiteDataManager> dataManager;
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> contentManager;
    GObjectPtr<WebKitWebView> webView;
    bool added = false;
    bool closed = false;
    Bounds pending; // where the view goes when it is added

    // The URL last put to the host: a URL change that did not pass through it (history.pushState,
    // script-made fragment moves) is reported after the fact.
    std::string decidedURL;
    std::string failedURL; // the main-frame load that failed, until the next load starts
    bool loadFailed = false;
    bool loadCancelled = false;
    bool errorPageComing = false; // WebKit's error page for the failed load is on its way
    bool errorPageLoad = false;   // the load now running shows that error page
    bool refusing = false;        // the page's load now running was refused by the host
};

} // namespace VelmoraBundle::gtk
