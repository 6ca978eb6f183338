/*
 * Runs the demo's main window on fake platform and control objects and checks what the user would
 * see and what the page would be sent. Opening the window comes first in almost all tests, as it
 * creates the splash screen, tray item, header and scanner that they look at. Tests then play the
 * user, the loader or the page by calling the window or the fakes, and read the outcome from what
 * the fakes recorded. Dialog answers are queued beforehand, because the dialogs are answered
 * during the call that shows them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/DemoRig.h"

using namespace VelmoraBundle;
using VelmoraBundle::test::DemoFixture;
using LoadStates = View::LoadStates;

namespace {

using MainWindow = DemoFixture;

TEST_F(MainWindow, OpeningShowsTheSplashSetsTheProjectAndAddsTheTrayItem) {
    auto& window = open();
    // The main window stays hidden while the splash is up; a completed document shows it later.
    EXPECT_FALSE(mainWindow().Visible());
    EXPECT_EQ(mainWindow().Title(), "VelmoraBundle");
    EXPECT_EQ(mainWindow().Width(), 900);
    EXPECT_EQ(mainWindow().Height(), 875);

    ASSERT_TRUE(window.splashScreen);
    EXPECT_TRUE(window.splashScreen->IsOpen());
    EXPECT_TRUE(window.splashScreen->Window()->Visible());

    const Project& project = window.Project();
    EXPECT_EQ(project.BundleID, "com.velmorabundle.demo");
    EXPECT_EQ(project.ExecutableName, "velmorabundleweb");
    EXPECT_EQ(project.UpdateURL, "https://updates.velmorabundle.example/bundle/version.json");
    EXPECT_FALSE(project.UpdatePublicKey.empty()); // without a key no update would ever install
    EXPECT_TRUE(project.RememberPosition);
    EXPECT_TRUE(project.RememberSize);
    EXPECT_EQ(project.ApplicationURL, "");
    EXPECT_FALSE(project.ChildIsDebugging);
    EXPECT_FALSE(project.Secure);

    ASSERT_TRUE(window.trayItem);
    EXPECT_EQ(window.trayItem->parent, &window);
    ASSERT_TRUE(controls.LastTrayItem);
    EXPECT_EQ(controls.LastTrayItem->Tooltip, "VelmoraBundle Demo");
    // The cast below is unchecked and relies on the fake controls handing out FakePicture objects;
    // this guards it against null.
    ASSERT_TRUE(controls.LastTrayItem->Icon);
    EXPECT_EQ(std::static_pointer_cast<const fake::FakePicture>(controls.LastTrayItem->Icon)->File.filename(),
              "logo_50x50.png");
}

TEST_F(MainWindow, HeaderSpansTheWindowWithTheLogoInside) {
    open();
    EXPECT_EQ(header().Fill, (platform::Color{0x00, 0x7C, 0xFB}));
    EXPECT_EQ(header().BorderThickness, 0);
    EXPECT_EQ(header().Width(), 900);
    EXPECT_EQ(header().Height(), 81);
    EXPECT_EQ(logo().Left(), 94);
    EXPECT_EQ(logo().Width(), 413);
    EXPECT_EQ(logo().Height(), 80);
    ASSERT_TRUE(logo().Backdrop);
}

TEST_F(MainWindow, AWorkAreaTooLowForTheDesignSizeGetsAWindowThatFits) {
    // A 1024 x 768 screen less a 32-pixel panel at its foot.
    controls.MainWorkArea = platform::ScreenArea{0, 0, 1024, 736};
    open();
    // The design width of 900 fits into 1024 and is kept, centred at (1024 - 900) / 2 = 62. The
    // design height of 875 does not fit into 736, so the window takes what is left below its title
    // bar.
    EXPECT_EQ(mainWindow().Width(), 900);
    EXPECT_EQ(mainWindow().Height(), 736 - windowMain::TitleBarAllowance);
    EXPECT_EQ(mainWindow().Top(), windowMain::TitleBarAllowance);
    EXPECT_EQ(mainWindow().Left(), 62);
    // The header still spans the window.
    EXPECT_EQ(header().Width(), 900);
}

TEST_F(MainWindow, PicturesAreLoadedOnceEach) {
    open();
    // A second window over the same resources shares the pictures already loaded.
    auto second = std::make_unique<test::DemoWindow>(platform, controls);
    const auto logoLoads =
        std::count_if(controls.PicturesLoaded.begin(), controls.PicturesLoaded.end(),
                      [](const auto& file) { return file.filename() == "logo_light_full400.png"; });
    EXPECT_EQ(logoLoads, 1);
    // Counts the loads of both windows together: the second one added none.
    EXPECT_EQ(controls.PicturesLoaded.size(), 3u);
}

TEST_F(MainWindow, LoadStatusChangedWritesTheStateIntoTheSplash) {
    auto& window = open();
    struct Case {
        LoadStates state;
        double value;
        const char* text;
        bool progressShown;
    };
    // The order matters: the last case expects the text left by the one before it. The progress
    // bar shows for values from 0 up, and -1 hides it, so a launch at 0 already has a bar.
    const Case cases[] = {
        {LoadStates::Initializing, -1, "Loading current version data...", false},
        {LoadStates::Updating, 12.5, "Updating application...", true},
        {LoadStates::Copying, -1, "Copying application...", false},
        {LoadStates::Launching, 0, "Launching application...", true},
        {LoadStates::BuildingView, -1, "Building view...", false},
        // The final state leaves the text and only passes the value on.
        {LoadStates::Complete, 100, "Building view...", true},
    };
    for (const auto& c : cases) {
        // Setting the state alone does not touch the splash; the call after it carries state and
        // value over.
        window.SetLoadingState(c.state, c.value);
        window.LoadStatusChanged();
        EXPECT_EQ(window.splashScreen->Status(), c.text) << static_cast<int>(c.state);
        EXPECT_EQ(window.splashScreen->StatusValue(), c.value) << static_cast<int>(c.state);
        EXPECT_EQ(controls.Find(window.splashScreen->Window(), "progress")->Visible, c.progressShown);
    }
}

TEST_F(MainWindow, ViewerGoesBelowTheHeaderAndReadyClosesTheSplash) {
    auto& window = open();
    // A stored height that differs from the window's real one. The viewer must ignore it and fill
    // the 875 - 81 = 794 below the header.
    window.Settings["height"] = std::int64_t{700};
    window.DeliverLoaderUpdates({{{"state", 5}}});
    ASSERT_TRUE(platform.LastViewer);
    EXPECT_EQ(platform.LastViewer->Top(), 81);
    EXPECT_EQ(platform.LastViewer->Height(), 875 - 81);
    EXPECT_EQ(window.splashScreen->Status(), "Building view...");

    // Stands for the page finishing its load, which shows the main window and closes the splash in
    // one go.
    platform.LastViewer->CompleteDocument("http://127.0.0.1:1/");
    EXPECT_TRUE(mainWindow().Visible());
    EXPECT_FALSE(window.splashScreen->IsOpen());
    EXPECT_TRUE(controls.PlainWindows.empty());
    // Every later completed document raises Ready again; the splash is already gone.
    platform.LastViewer->CompleteDocument("http://127.0.0.1:1/next");
    // The second completion finds no open splash and must pass without an error.
    EXPECT_TRUE(failures.empty());
}

TEST_F(MainWindow, LogoStaysCentredThroughLiveResizingAndAfter) {
    open();
    mainWindow().UserResize(1200, 800, true);
    EXPECT_EQ(header().Width(), 1200);
    EXPECT_EQ(logo().Left(), 393); // (1200 - 413) / 2 = 393.5
    mainWindow().UserResize(1001, 800, false);
    // (1001 - 413) / 2 is exactly 294.
    EXPECT_EQ(logo().Left(), 294);
    // Narrower than the logo, so its left edge goes negative and it is cut off on both sides.
    mainWindow().UserResize(300, 800, false);
    EXPECT_EQ(logo().Left(), -56); // -56.5, truncated toward zero
    EXPECT_EQ(logo().Top(), 0);
}

TEST_F(MainWindow, HashtagChangedShowsAMessageBox) {
    auto& window = open();
    window.HashtagChanged("section-2");
    EXPECT_EQ(platform.Application.MessageBoxes, std::vector<std::string>{"Hashtag Changed: section-2"});
}

TEST_F(MainWindow, LinkPressedOpensTheBrowserOnlyWhenTheUserAgrees) {
    auto& window = open();
    // Used up in order, one for each dialog: the first link is declined, the second accepted.
    platform.Dialogs.MessageAnswers = {platform::DialogResult::Cancel, platform::DialogResult::Action};
    window.LinkPressed("https://example.com/a");
    EXPECT_TRUE(platform.Desktop.OpenedURLs.empty());
    window.LinkPressed("https://example.com/b");
    EXPECT_EQ(platform.Desktop.OpenedURLs, std::vector<std::string>{"https://example.com/b"});

    ASSERT_EQ(platform.Dialogs.MessageRequests.size(), 2u);
    // The request for the first link; it was shown in full although the answer was to cancel.
    const auto& request = platform.Dialogs.MessageRequests[0];
    EXPECT_EQ(request.Title, "Navigate to Site");
    EXPECT_EQ(request.Message,
              "You have a pressed a link to the external web site:\n\nhttps://example.com/a\n\n"
              "Do you wish to view this page in your web browser?");
    ASSERT_TRUE(request.ActionButton && request.CancelButton);
    EXPECT_TRUE(request.ActionButton->Visible);
    EXPECT_TRUE(request.CancelButton->Visible);
    EXPECT_EQ(platform.Dialogs.MessageParents[0], &window.Window());
}

// The return value tells the caller whether to carry on: true for Wait, false for Quit.
TEST_F(MainWindow, HeartbeatFailedWaitsOrQuits) {
    auto& window = open();
    platform.Dialogs.MessageAnswers = {platform::DialogResult::Action, platform::DialogResult::Cancel};
    EXPECT_TRUE(window.HeartbeatFailed(12));
    // Choosing Wait also turns the heartbeat off, so the user is not asked again at the next
    // missed beat.
    EXPECT_FALSE(window.HeartbeatEnabled());
    EXPECT_FALSE(window.HeartbeatFailed(20));

    const auto& request = platform.Dialogs.MessageRequests[0];
    EXPECT_EQ(request.Message, "Child application connection lost.\nWhat would you like to do?");
    EXPECT_EQ(request.ActionButton->Caption, "Wait");
    EXPECT_EQ(request.CancelButton->Caption, "Quit");
    EXPECT_TRUE(request.CancelButton->Visible);
    EXPECT_EQ(platform.Dialogs.MessageParents[0], &window.Window());
}

// With a tray icon in place and no Exit chosen, closing only hides the window, and unsaved changes
// do not matter because nothing is lost. Otherwise the window really closes, after a question if
// there are changes. Only the action button agrees; dismissing the dialog counts as a refusal.
TEST_F(MainWindow, CancelClosingCases) {
    struct Case {
        const char* name;
        bool exiting; // Exit was chosen in the tray menu
        bool embedded;
        bool modified;
        // Left empty where no dialog is expected.
        std::optional<platform::DialogResult> answer;
        bool kept;   // the close was refused
        bool hidden; // and the window hidden
        bool asked;
    };
    const Case cases[] = {
        {"close button hides", false, true, false, {}, true, true, false},
        {"close button with unsaved changes still only hides", false, true, true, {}, true, true, false},
        {"exit without changes closes", true, true, false, {}, false, false, false},
        {"exit with changes, user cancels", true, true, true, platform::DialogResult::Cancel, true, false,
         true},
        {"exit with changes, user agrees", true, true, true, platform::DialogResult::Action, false, false,
         true},
        {"exit with changes, dialog dismissed", true, true, true, platform::DialogResult::None, true, false,
         true},
        {"no notification area: close goes the way of exit", false, false, false, {}, false, false, false},
        {"no notification area, unsaved changes: asks", false, false, true, platform::DialogResult::Cancel,
         true, false, true},
    };
    for (const auto& c : cases) {
        // Each case gets its own platform and controls, so queued answers and recorded dialogs
        // cannot carry over to the next.
        fake::FakePlatform casePlatform{scratch.Path};
        fake::FakeControls caseControls;
        test::DemoWindow window(casePlatform, caseControls);
        window.Opening();
        auto& shown = *casePlatform.LastWindow;
        shown.Show();
        // Possible only after Opening, which creates the tray item. False plays a desktop without
        // a notification area, where a hidden window could not be brought back.
        caseControls.LastTrayItem->IsEmbedded = c.embedded;
        shown.SetModified(c.modified);
        window.isClosing = c.exiting;
        if (c.answer) {
            casePlatform.Dialogs.MessageAnswers.push_back(*c.answer);
        }
        EXPECT_EQ(window.CancelClosing(false), c.kept) << c.name;
        EXPECT_EQ(!shown.Visible(), c.hidden) << c.name;
        // Also catches a question asked where none is due.
        EXPECT_EQ(casePlatform.Dialogs.MessageRequests.size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked) {
            const auto& request = casePlatform.Dialogs.MessageRequests[0];
            EXPECT_EQ(request.Message, "You have unsaved changes. Do you wish to close the application?");
            EXPECT_TRUE(request.CancelButton && request.CancelButton->Visible);
            EXPECT_EQ(casePlatform.Dialogs.MessageParents[0], nullptr) << "application-modal";
        }
    }
}

// The same rule as in the cases above, reached through the window's own close: the refusal must
// leave it open but hidden, with no request to quit.
TEST_F(MainWindow, CloseButtonHidesAndKeepsTheProgramRunning) {
    open();
    mainWindow().Show();
    mainWindow().Close();
    EXPECT_FALSE(mainWindow().Visible());
    EXPECT_FALSE(mainWindow().Closed);
    EXPECT_FALSE(platform.Application.QuitStatus);
}

TEST_F(MainWindow, ScannerStartsOnTheBarcodeMessageOnly) {
    auto& window = open();
    ASSERT_TRUE(controls.LastScanner);
    EXPECT_EQ(controls.LastScanner->Parent, &window.Window());
    window.MessageReceived("other", Json::object());
    EXPECT_EQ(controls.LastScanner->Starts, 0);
    // The name is matched without regard to case, and the content of the message plays no part:
    // both calls start a scan.
    window.MessageReceived("BarCode", Json::object());
    window.MessageReceived("barcode", Json{{"any", 1}});
    EXPECT_EQ(controls.LastScanner->Starts, 2);
}

TEST_F(MainWindow, ScanOutcomesSendTheBarcodeMessage) {
    auto& window = open();
    controls.LastScanner->Complete("otpauth://totp/x?secret=ABC");
    controls.LastScanner->Cancel();
    controls.LastScanner->Fail();
    ASSERT_EQ(window.Sent.size(), 3u);
    EXPECT_EQ(window.Sent[0].first, "barcode");
    // Compared as text, which also fixes "result" before "value".
    EXPECT_EQ(window.Sent[0].second.dump(), R"({"result":true,"value":"otpauth://totp/x?secret=ABC"})");
    // Cancelling and failing look the same to the page: a false result and no value.
    for (int i : {1, 2}) {
        EXPECT_EQ(window.Sent[i].first, "barcode");
        EXPECT_EQ(window.Sent[i].second.dump(), R"({"result":false})");
        EXPECT_FALSE(window.Sent[i].second.contains("value"));
    }
}

TEST_F(MainWindow, ConstructionFailsWithoutResources) {
    // Changed before the window is built, because the missing folder must already stop the
    // constructor.
    platform.Application.Resources = scratch.Path / "missing";
    EXPECT_THROW(test::DemoWindow(platform, controls), std::runtime_error);
}

} // namespace
