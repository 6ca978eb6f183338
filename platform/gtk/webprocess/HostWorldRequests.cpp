// Script messages of WebKit name neither the view nor the frame that sent them, and a pop-up's page
// gets its opener's user scripts whatever content manager its view has. Here the pages and frames
// are known: the bridge's scripts go where they belong, and a request, sent as a message of the
// page to its own view (which the viewer knows it came from), carries whether its frame is the top one.
#include "platform/gtk/webprocess/HostWorldRequests.h"

#include <webkit2/webkit-web-extension.h>

#include "platform/gtk/PageBridgeScripts.h"
#include "platform/gtk/ViewerMessages.h"

namespace VelmoraBundle::gtk {

namespace {

// Where one frame's function sends to: its page, cleared when the page goes, and what the frame is.
struct FunctionHome {
    WebKitWebPage* page;
    bool mainFrame;
};

void forgetHome(gpointer data) {
    auto* home = static_cast<FunctionHome*>(data);
    if (home->page) {
        g_object_remove_weak_pointer(G_OBJECT(home->page), reinterpret_cast<gpointer*>(&home->page));
    }
    delete home;
}

void callWith(JSCValue* resolve, const char* answer) {
    JSCValue* result = jsc_value_function_call(resolve, G_TYPE_STRING, answer, G_TYPE_NONE);
    g_clear_object(&result);
}

void onAnswer(GObject* page, GAsyncResult* result, gpointer data) {
    auto* resolve = static_cast<JSCValue*>(data);
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr);
    GVariant* parameters = reply ? webkit_user_message_get_parameters(reply) : nullptr;
    const bool answered = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING);
    callWith(resolve, answered ? g_variant_get_string(parameters, nullptr) : "");
    g_clear_object(&reply);
    g_object_unref(resolve);
}

// The host's script calls it with the request's text and the function that takes the answer.
void sendRequest(JSCValue* text, JSCValue* resolve, gpointer data) {
    auto* home = static_cast<FunctionHome*>(data);
    if (!jsc_value_is_function(resolve)) {
        return;
    }
    if (!home->page || !jsc_value_is_string(text)) {
        callWith(resolve, "");
        return;
    }
    GVariant* request = g_variant_new_take_string(jsc_value_to_string(text));
    GVariant* parameters = g_variant_new("(b@s)", home->mainFrame ? TRUE : FALSE, request);
    webkit_web_page_send_message_to_view(home->page, webkit_user_message_new(PageRequestMessage, parameters),
                                         nullptr, &onAnswer, g_object_ref(resolve));
}

std::uint64_t viewerPage = 0;

void evaluate(JSCContext* context, const char* script) {
    JSCValue* result = jsc_context_evaluate(context, script, -1);
    g_clear_object(&result);
}

WebKitScriptWorld* hostWorld() {
    static WebKitScriptWorld* world = webkit_script_world_new_with_name(HostScriptWorld);
    return world;
}

// Each new document's page world is cleared before any script of it runs; the host's world of the
// frame is made then too, with the function, and the viewer's own top document gets the bridge's
// scripts. (The host's world is told of a new document only once it exists in the frame, which
// would miss the first.)
void onWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, hostWorld());
    auto* home = new FunctionHome{page, webkit_frame_is_main_frame(frame) != FALSE};
    g_object_add_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&home->page));
    JSCValue* function = jsc_value_new_function(context, HostSendFunction, G_CALLBACK(&sendRequest), home,
                                                &forgetHome, G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* global = jsc_context_get_global_object(context);
    jsc_value_object_define_property_data(global, HostSendFunction, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                          function);
    g_object_unref(global);
    g_object_unref(function);
    if (viewerPage != 0 && webkit_web_page_get_id(page) == viewerPage && webkit_frame_is_main_frame(frame)) {
        JSCContext* pageContext = webkit_frame_get_js_context(frame);
        evaluate(pageContext, PageBridgeScript);
        g_object_unref(pageContext);
        evaluate(context, HostBridgeScript);
    }
    g_object_unref(context);
}

} // namespace

void OfferHostWorldRequests(std::uint64_t page) {
    viewerPage = page;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(&onWindowObjectCleared), nullptr);
}

} // namespace VelmoraBundle::gtk
