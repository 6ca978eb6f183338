// The Win32 user-interface backend on its own under Wine: the application's loop, posting and
// timers, windows and the locks of their controls, pictures, file locks and the dialogs' and tray
// item's translations. Windows need the run's display (script/test --windows gives one).
#include "platform/win32/WindowsApi.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/fake/FakePlatform.h"
#include "platform/win32/WebViewRuntimeMissing.h"
#include "platform/win32/WebViewViewer.h"
#include "platform/win32/Win32Application.h"
#include "platform/win32/Win32ControlParts.h"
#include "platform/win32/Win32Controls.h"
#include "platform/win32/Win32Dialogs.h"
#include "platform/win32/Win32FileLocks.h"
#include "platform/win32/Win32Picture.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32TrayItem.h"
#include "platform/win32/Win32Window.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

// The user-interface classes are driven from the test's own thread, with messages sent straight to
// their windows and the events recorded. Posted actions, timers and resize notices arrive through
// the application's loop, so a test either posts a Quit and runs the loop, or uses runUntil, which
// turns a condition that is not met into a failure after 20 seconds. Where a test makes an
// application, it does so before its windows, which are thus destroyed first. Fakes take the place
// of dialogs and the desktop where a person would have to answer.
fs::path resources() {
    return fs::path(VELMORA_BIN_DIR) / "resources";
}

// Runs the loop until the condition holds; false when it does not within 20 seconds.
bool runUntil(win32::Win32Application& application, const std::function<bool()>& condition) {
    // The condition is polled every 10 ms on the loop's own thread, between the messages that may
    // change it.
    auto timer = application.CreateTimer(10, [&] {
        if (condition()) {
            application.Quit(0);
        }
    });
    auto deadline = application.CreateTimer(20000, [&] { application.Quit(1); });
    // A new timer is off until it is set to repeat. Both are destroyed on return, so their actions
    // do not outlive the references they hold.
    timer->SetRepeating(true);
    deadline->SetRepeating(true);
    // Status 0 comes from the condition and 1 from the deadline. If both fire, the first Quit
    // decides.
    return application.Run() == 0;
}

struct RecordedEvents : platform::WindowEvents {
    int Resized = 0;
    bool Refuse = false;
    int Closing = 0;
    void onWindowResized() override { ++Resized; }
    // True refuses the closing. A test can change its mind between two attempts by setting Refuse.
    bool onWindowCancelClosing(bool) override { return Refuse; }
    void onWindowClosing() override { ++Closing; }
};

// Reads the title that Windows holds, which differs from the window's Title() while the modified
// mark is shown.
std::string windowText(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return win32::Narrow(text);
}

} // namespace

TEST(Win32Application, ActionsPostedFromThreadsRunInTheirOrderAndTheFirstQuitStatusWins) {
    win32::Win32Application application;
    std::vector<int> seen;
    std::vector<std::thread> posters;
    for (int thread = 0; thread < 4; ++thread) {
        posters.emplace_back([&application, &seen, thread] {
            for (int index = 0; index < 100; ++index) {
                // The number names both thread and position: thread 2 at index 37 gives 2037,
                // which / 1000 and % 1000 take apart again. The vector needs no lock, as the
                // actions run later, inside Run() on the test's thread.
                application.Post([&seen, thread, index] { seen.push_back(thread * 1000 + index); });
            }
        });
    }
    for (auto& poster : posters) {
        // Joined before the Quit is posted, so that all 400 actions are queued ahead of it.
        poster.join();
    }
    application.Post([&application] {
        application.Quit(7);
        application.Quit(3);
    });
    EXPECT_EQ(application.Run(), 7);
    ASSERT_EQ(seen.size(), 400u);
    // The threads may interleave in any way; what is checked is that each one's own actions kept
    // their order.
    for (int thread = 0; thread < 4; ++thread) {
        int last = -1;
        for (int value : seen) {
            if (value / 1000 == thread) {
                EXPECT_GT(value % 1000, last);
                last = value % 1000;
            }
        }
    }
}

TEST(Win32Application, AnActionRunningALoopOfItsOwnStillGetsTheActionsPostedMeanwhile) {
    // A modal dialog does this: its loop must run what is posted while it is open.
    win32::Win32Application application;
    bool inner = false;
    application.Post([&] {
        // The thread is joined at once, so the action is already posted when the loop below
        // starts, and the loop only has to deliver it.
        std::thread([&application, &inner] { application.Post([&inner] { inner = true; }); }).join();
        const ULONGLONG deadline = ::GetTickCount64() + 20000;
        MSG message;
        while (!inner && ::GetTickCount64() < deadline) {
            // PeekMessageW returns at once when there is no message, so the deadline is still
            // looked at; a call that waits for a message could block past it.
            if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::DispatchMessageW(&message);
            }
        }
        application.Quit(0);
    });
    application.Run();
    EXPECT_TRUE(inner);
}

TEST(Win32Application, ATimerRepeatsUntilSwitchedOffEvenFromItsOwnAction) {
    win32::Win32Application application;
    int ticks = 0;
    // Declared apart from its creation because the action refers to the variable and switches the
    // timer off through it.
    std::unique_ptr<platform::Timer> timer;
    timer = application.CreateTimer(10, [&] {
        if (++ticks == 3) {
            // The timer stops itself from inside its own action. A fourth tick before the loop
            // ends would show in the count below.
            timer->SetRepeating(false);
            application.Post([&application] { application.Quit(0); });
        }
    });
    EXPECT_FALSE(timer->Repeating());
    timer->SetRepeating(true);
    EXPECT_TRUE(timer->Repeating());
    application.Run();
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer->Repeating());
}

TEST(Win32Application, TheEndOfTheSessionIsToldOnlyWhenItReallyEnds) {
    win32::Win32Application application;
    int told = 0;
    application.SetSessionEndHandler([&told] { ++told; });
    // A log-off that another program refused ends nothing.
    ::SendMessageW(application.MessageWindow(), WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(told, 0);
    ::SendMessageW(application.MessageWindow(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    // SendMessageW returns after the window procedure has handled the message, so the count can be
    // read without running the loop.
    EXPECT_EQ(told, 1);
}

TEST(Win32Application, TheResourcesFolderIsBesideTheProgram) {
    win32::Win32Application application;
    EXPECT_EQ(application.ResourcesFolder(), application.ExecutableFolder() / "resources");
    // The comparison above holds for any folder both sides agree on; a known program in it ties
    // the answer to the real one.
    EXPECT_TRUE(fs::exists(application.ExecutableFolder() / "velmora_windows_shell.exe"));
}

TEST(Win32Window, SizeTitleAndModifiedFlag) {
    win32::Win32Application application;
    win32::Win32Window window(win32::Win32Window::Kind::Main);
    window.SetSize(400, 300);
    EXPECT_EQ(window.Width(), 400);
    EXPECT_EQ(window.Height(), 300);
    window.SetPosition(30, 40);
    EXPECT_EQ(window.Left(), 30);
    EXPECT_EQ(window.Top(), 40);
    window.SetTitle("Notes");
    window.SetModified(true);
    EXPECT_EQ(window.Title(), "Notes");
    // The star belongs to the text on the screen; Title() keeps returning what was set.
    EXPECT_EQ(windowText(window.Handle()), "*Notes");
    window.SetModified(false);
    EXPECT_EQ(windowText(window.Handle()), "Notes");
    EXPECT_FALSE(window.MonitorWorkAreas().empty());
}

TEST(Win32Window, AResizeIsToldFromTheLoopNotFromInsideSetSize) {
    win32::Win32Application application;
    win32::Win32Window window(win32::Win32Window::Kind::Main);
    RecordedEvents events;
    window.SetEvents(&events);
    window.SetSize(420, 310);
    // Had the event come from inside SetSize, the caller would be called back in the middle of its
    // own change.
    EXPECT_EQ(events.Resized, 0);
    EXPECT_TRUE(runUntil(application, [&] { return events.Resized == 1; }));
    // The events object is declared after the window and destroyed before it, so the window must
    // let go of the pointer first.
    window.SetEvents(nullptr);
}

TEST(Win32Window, AClosingThatIsRefusedKeepsTheWindow) {
    win32::Win32Application application;
    win32::Win32Window window(win32::Win32Window::Kind::Main);
    RecordedEvents events;
    window.SetEvents(&events);
    events.Refuse = true;
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_NE(window.Handle(), nullptr);
    // A refused attempt is not reported as a closing; the event comes once, with the attempt that
    // goes through.
    EXPECT_EQ(events.Closing, 0);
    events.Refuse = false;
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window.Handle(), nullptr);
    EXPECT_EQ(events.Closing, 1);
    // A closed window answers calls without a handle.
    window.Close();
    window.SetSize(10, 10);
    EXPECT_EQ(window.Width(), 0);
    EXPECT_EQ(events.Closing, 1);
}

TEST(Win32Controls, LockedEdgesKeepTheirDistancesWhenTheWindowGrows) {
    win32::Win32Application application;
    win32::Win32Controls controls;
    auto window = controls.CreatePlainWindow();
    window->SetSize(300, 200);
    // locks left, top, right, bottom; then the bounds after growing by 100 by 50
    struct Case {
        bool Left, Top, Right, Bottom;
        int ExpectedLeft, ExpectedTop, ExpectedWidth, ExpectedHeight;
    };
    // The window grows by 100 and 50. With both sides locked the width goes from 30 to 130 and the
    // height from 40 to 90; with right and bottom alone the control moves, from 10 to 110 and from
    // 20 to 70. The last case mixes the two: stretched across, moved down.
    const std::vector<Case> cases = {
        {true, true, false, false, 10, 20, 30, 40},
        {true, true, true, true, 10, 20, 130, 90},
        {false, false, true, true, 110, 70, 30, 40},
        {true, false, true, true, 10, 70, 130, 40},
    };
    // Holds the canvases until the window has grown, as they would otherwise be destroyed at the
    // end of each round.
    std::vector<std::unique_ptr<platform::Canvas>> canvases;
    for (const Case& locks : cases) {
        auto canvas = controls.CreateCanvas(*window);
        canvas->SetBounds(10, 20, 30, 40);
        // Bounds and locks are set while the window is still 300 by 200; the distances to keep are
        // those at this size.
        canvas->SetLocks(locks.Left, locks.Top, locks.Right, locks.Bottom);
        canvases.push_back(std::move(canvas));
    }
    window->SetSize(400, 250);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(canvases[index]->Left(), cases[index].ExpectedLeft);
        EXPECT_EQ(canvases[index]->Top(), cases[index].ExpectedTop);
        EXPECT_EQ(canvases[index]->Width(), cases[index].ExpectedWidth);
        EXPECT_EQ(canvases[index]->Height(), cases[index].ExpectedHeight);
    }
}

TEST(Win32Controls, APictureIsReadWithItsPixelsAndAMissingOneIsNamed) {
    win32::Win32Controls controls;
    const auto logo = controls.LoadPicture(resources() / "logo_50x50.png");
    EXPECT_EQ(logo->Width(), 50);
    EXPECT_EQ(logo->Height(), 50);
    // A cast to a reference throws if the picture is of another class, which fails the test
    // instead of giving a null pointer.
    const platform::Image image = win32::PictureImage(dynamic_cast<const win32::Win32Picture&>(*logo));
    ASSERT_EQ(image.Pixels.size(), 50u * 50u * 4u);
    // The logo's middle is its blue square's.
    const std::uint8_t* middle = image.Pixel(10, 25);
    // Byte 2 of a pixel is blue and byte 0 red, so a picture read with the two swapped fails here.
    EXPECT_GT(middle[2], middle[0]);
    try {
        controls.LoadPicture(resources() / "missing.png");
        FAIL() << "a missing picture was read";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("missing.png"), std::string::npos) << failure.what();
    }
}

TEST(Win32FileLocks, OneHolderAtATimeUntilItLetsGo) {
    test::ScratchFolder scratch;
    win32::Win32FileLocks locks;
    const fs::path file = scratch.Path / "Ünïcødé.lock";
    auto held = locks.TryLock(file);
    ASSERT_TRUE(held);
    EXPECT_TRUE(fs::exists(file));
    // A lock that is taken gives an empty result, even within the same process.
    EXPECT_FALSE(locks.TryLock(file));
    held.reset();
    EXPECT_TRUE(locks.TryLock(file));
    // A file that cannot be made is an error, not a lock held by someone else.
    EXPECT_THROW(locks.TryLock(scratch.Path / "no folder" / "x.lock"), IOError);
}

TEST(Win32Dialogs, ThePagesFilterBecomesTheShellsFileTypes) {
    using Types = std::vector<std::pair<std::wstring, std::wstring>>;
    // Names and patterns alternate between the bars. A lone * becomes *.*, while spaces, the empty
    // pattern after a semicolon and the empty rest after the last bar are dropped.
    const std::vector<std::pair<std::string, Types>> cases = {
        {"", {}},
        {"Images|*.png;*.jpg|All files|*", {{L"Images", L"*.png;*.jpg"}, {L"All files", L"*.*"}}},
        {"Text| *.txt ; |", {{L"Text", L"*.txt"}}},
        {"All files|*.*", {{L"All files", L"*.*"}}},
    };
    for (const auto& [filter, types] : cases) {
        EXPECT_EQ(win32::FileDialogTypes(filter), types) << filter;
    }
}

TEST(Win32Dialogs, EachIconCodeHasItsTaskDialogIcon) {
    // -1 asks for no icon, and 7, a code without an icon of its own, falls back to the information
    // one.
    const std::vector<std::pair<int, PCWSTR>> cases = {{-1, nullptr},
                                                       {0, TD_INFORMATION_ICON},
                                                       {1, TD_WARNING_ICON},
                                                       {2, TD_ERROR_ICON},
                                                       {7, TD_INFORMATION_ICON}};
    for (const auto& [code, icon] : cases) {
        EXPECT_EQ(win32::MessageDialogIcon(code), icon) << code;
    }
    EXPECT_NE(win32::MessageDialogIcon(3), nullptr);
}

TEST(Win32TrayItem, TheNotificationsMouseMessagesAreThePlatformsPresses) {
    EXPECT_EQ(win32::Win32TrayItem::PressCode(WM_LBUTTONDBLCLK), platform::TrayDoubleClick);
    EXPECT_EQ(win32::Win32TrayItem::PressCode(WM_RBUTTONUP), platform::TrayRightButton);
    // A single left click has to count as a press, but its code is left open here; 0 below means
    // no press.
    EXPECT_NE(win32::Win32TrayItem::PressCode(WM_LBUTTONUP), 0);
    EXPECT_EQ(win32::Win32TrayItem::PressCode(WM_MOUSEMOVE), 0);
}

TEST(WebViewRuntimeMissing, TheDownloadPageOpensOnlyWhenThePersonAsksForIt) {
    const std::vector<std::pair<platform::DialogResult, bool>> cases = {
        {platform::DialogResult::Action, true},
        {platform::DialogResult::Cancel, false},
        {platform::DialogResult::None, false},
    };
    for (const auto& [answer, opened] : cases) {
        fake::FakeDialogs dialogs;
        fake::FakeDesktop desktop;
        // The answer is queued beforehand, as the fake dialog returns without waiting for anybody.
        dialogs.MessageAnswers.push_back(answer);
        win32::WebViewRuntimeMissingTell(dialogs, desktop);
        ASSERT_EQ(dialogs.MessageRequests.size(), 1u);
        EXPECT_EQ(desktop.OpenedURLs, opened ? std::vector<std::string>{win32::WebViewRuntimeDownloadURL}
                                             : std::vector<std::string>{});
    }
    const platform::MessageDialogRequest request = win32::WebViewRuntimeMissingRequest();
    // The download button is the default one and the other is the cancel button; there is no third
    // choice.
    EXPECT_TRUE(request.ActionButton->Default);
    EXPECT_TRUE(request.CancelButton->Cancel);
    EXPECT_FALSE(request.AlternateButton);
}

TEST(WebViewRuntimeMissing, WithoutARuntimeThePersonIsToldOnceAndTheHostEndsOnce) {
    if (win32::WebViewRuntimeVersion()) {
        GTEST_SKIP() << "a WebView2 runtime is installed";
    }
    auto owned = std::make_unique<fake::FakeDialogs>();
    // Taken before the pointer is moved into the platform. The object itself stays where it is, so
    // the reference holds as long as the platform lives.
    fake::FakeDialogs& dialogs = *owned;
    // Two answers although one message is expected: a second message would find its answer too and
    // show up in the count.
    dialogs.MessageAnswers = {platform::DialogResult::Cancel, platform::DialogResult::Cancel};
    win32::Win32Platform platform(nullptr, std::move(owned));
    int ended = 0;
    platform.SetEndingHandler([&] {
        ++ended;
        // The Quit is posted and not called, because the loop is not running yet while the viewers
        // are being made.
        platform.App().Post([&platform] { platform.App().Quit(0); });
    });
    auto window = platform.CreateWindow();
    // The warmed viewer, then the one of the loader's last update.
    auto warmed = platform.CreateViewer(*window, {});
    auto shown = platform.CreateViewer(*window, {});
    // Even without a runtime the caller gets viewer objects, not null, and can go on using them.
    ASSERT_TRUE(warmed && shown);
    shown->LoadURL("http://127.0.0.1:1/");
    // The load is accepted and leads nowhere, so no address is reported.
    EXPECT_EQ(shown->CurrentURL(), "");
    EXPECT_EQ(platform.App().Run(), 0);
    EXPECT_EQ(dialogs.MessageRequests.size(), 1u);
    EXPECT_EQ(ended, 1);
}
