// Runs in the viewer's web process. A navigation of the top frame to an address outside the
// application is stopped here, before its request leaves, and the viewer hears of it; the
// viewer's own decisions cannot tell the top frame from the frames inside it, which load freely.
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "common/ViewerRules.h"
#include "platform/gtk/ViewerMessages.h"
#include "platform/gtk/webprocess/HostWorldRequests.h"

namespace {

std::string applicationURL; // empty: no application known, nothing is refused

std::string text(const char* value) {
    return value ? value : "";
}

std::string withoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

// The page's address follows the top frame's provisional load from its start: a request for that
// address, or the next leg of a redirect from it, fetches the document the top frame will show.
gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected,
                       gpointer) {
    const std::string target = text(webkit_uri_request_get_uri(request));
    const std::string pageAddress = withoutFragment(text(webkit_web_page_get_uri(page)));
    const bool topDocument =
        !pageAddress.empty() &&
        (withoutFragment(target) == pageAddress ||
         (redirected && withoutFragment(text(webkit_uri_response_get_uri(redirected))) == pageAddress));
    if (!topDocument || !VelmoraBundle::LeavesApplication(applicationURL, target)) {
        return FALSE;
    }
    WebKitUserMessage* message = webkit_user_message_new(VelmoraBundle::gtk::OutsideNavigationMessage,
                                                         g_variant_new_string(target.c_str()));
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
    // A request stopped outright would have the frame show an empty document in place of the
    // page; one for an address nothing serves fails before it is sent, and the page stays.
    webkit_uri_request_set_uri(request, VelmoraBundle::gtk::RefusedNavigationAddress);
    return FALSE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

} // namespace

// The data: the application's URL and the page id of the viewer's own view, "(st)".
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
    guint64 viewerPage = 0;
    if (data && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE("(st)"))) {
        const char* url = nullptr;
        g_variant_get(const_cast<GVariant*>(data), "(&st)", &url, &viewerPage);
        applicationURL = text(url);
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
    VelmoraBundle::gtk::OfferHostWorldRequests(viewerPage);
}
