// The application object: opening the main window and the unhandled-failure handling.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Guard.h"
#include "platform/fake/FakePlatform.h"
#include "shell/App.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;

namespace {

struct AppStart : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
};

TEST_F(AppStart, AFailingMainWindowShowsOneMessageAndQuitsWithFailure) {
    App app(platform, [](platform::Platform& host) { return std::make_unique<View>(host); });
    platform.Application.Resources = scratch.Path / "missing";
    EXPECT_EQ(app.Run(), 1);
    EXPECT_EQ(platform.Application.MessageBoxes,
              std::vector<std::string>{"Failed to locate resource directory."});
    EXPECT_EQ(app.view, nullptr);
}

TEST_F(AppStart, AnEmptyMessageStillShowsItsBoxAndLaterFailuresShowNone) {
    App app(platform, [](platform::Platform&) -> std::unique_ptr<View> { throw std::runtime_error(""); });
    EXPECT_EQ(app.Run(), 1);
    platform::RunGuarded([] { throw std::runtime_error("second"); });
    EXPECT_EQ(platform.Application.MessageBoxes, std::vector<std::string>{""});
    EXPECT_EQ(platform.Application.QuitStatus, 1);
}

TEST_F(AppStart, ALoaderFailureEndsInTheHandlerOnTheUserInterfaceThread) {
    App app(platform, [](platform::Platform& host) { return std::make_unique<View>(host); });
    // The local child is missing, so loading fails on the loader thread.
    EXPECT_EQ(app.Run(), 1);
    EXPECT_EQ(platform.Application.MessageBoxes,
              std::vector<std::string>{"Failed to locate child application."});
    ASSERT_NE(app.view, nullptr);
}

TEST_F(AppStart, CurrentIsTheLiveApplication) {
    {
        App app(platform, nullptr);
        EXPECT_EQ(&App::Current(), &app);
    }
    EXPECT_THROW(App::Current(), std::logic_error);
}

} // namespace
