#include <gtest/gtest.h>

#include "platform/fake/FakePlatform.h"
#include "support/ScratchFolder.h"
#include "view/View.h"

using namespace VelmoraBundle;

namespace {

class RefusingView : public View {
public:
    using View::View;
    bool Refuse = false;
    int CancelClosingCalls = 0;
    bool CancelClosing(bool) override {
        ++CancelClosingCalls;
        return Refuse;
    }
};

struct ViewClosing : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
};

TEST_F(ViewClosing, RefusedCloseLeavesTheWindowOpenAndCanBeAskedAgain) {
    RefusingView view(platform);
    view.Refuse = true;
    view.Quit();
    EXPECT_FALSE(platform.LastWindow->Closed);
    EXPECT_FALSE(platform.Application.QuitStatus);
    view.Refuse = false;
    view.Quit();
    EXPECT_TRUE(platform.LastWindow->Closed);
    EXPECT_EQ(platform.Application.QuitStatus, 0);
    EXPECT_EQ(view.CancelClosingCalls, 2);
}

TEST_F(ViewClosing, MissingResourcesFolderFailsConstruction) {
    platform.Application.Resources = scratch.Path / "missing";
    try {
        View view(platform);
        FAIL() << "constructed without resources";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to locate resource directory.");
    }
}

} // namespace
