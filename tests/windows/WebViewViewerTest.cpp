// The WebView2 viewer where no runtime is installed (Wine): the loader beside the program is
// found, it finds no runtime, and making a viewer fails with the message the host shows.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/win32/WebViewViewer.h"

using namespace VelmoraBundle;

namespace {

// A window that is never shown, as the viewer's parent.
class MessageWindow {
public:
    MessageWindow()
        : handle(
              ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
    ~MessageWindow() {
        if (handle) {
            ::DestroyWindow(handle);
        }
    }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    HWND Handle() const { return handle; }

private:
    HWND handle;
};

bool runtimeInstalled() {
    return win32::WebViewRuntimeVersion().has_value();
}

TEST(WebViewViewer, WithoutARuntimeThereIsNoVersionAndNoViewerButAClearError) {
    if (runtimeInstalled()) {
        GTEST_SKIP() << "a WebView2 runtime is installed here";
    }
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
        MessageWindow parent;
        ASSERT_TRUE(parent.Handle());
        platform::HtmlViewerOptions options;
        try {
            win32::CreateWebViewViewer(parent.Handle(), options);
            ADD_FAILURE() << "a viewer was made";
        } catch (const std::runtime_error& error) {
#ifdef VELMORA_WEBVIEW2_FOUND
            // The loader shipped beside the program was found: what is missing is the runtime.
            EXPECT_EQ(std::string(error.what()), "No WebView2 runtime is installed");
#else
            EXPECT_EQ(std::string(error.what()), "This build of the host has no WebView2 viewer");
#endif
        }
        // The parent is left as it was: it still takes its messages.
        EXPECT_EQ(::SendMessageW(parent.Handle(), WM_GETTEXTLENGTH, 0, 0), 0);
    }
    ::CoUninitialize();
}

} // namespace
