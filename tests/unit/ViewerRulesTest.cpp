// The viewers' engine-free decisions: the way out of the application, the certificate nobody
// vouches for, permissions, the context menu's items, and where a locked control goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LockedBounds.h"
#include "common/ViewerRules.h"

using namespace VelmoraBundle;

namespace {

TEST(ViewerRules, OnlyNetworkAddressesOutsideTheKnownApplicationLeaveIt) {
    const struct {
        std::string application;
        std::string url;
        bool leaves;
    } cases[] = {
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/page.html", false},
        {"http://127.0.0.1:8080/app/", "http://127.0.0.1:8080/application", true},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", true},
        {"http://127.0.0.1:8080/", "https://example.com/", true},
        {"http://127.0.0.1:8080/", "HTTPS://example.com/", true},
        {"http://127.0.0.1:8080/", "wss://example.com/", true},
        {"http://127.0.0.1:8080/", "ftp://example.com/", true},
        {"http://127.0.0.1:8080/", "about:blank", false},
        {"http://127.0.0.1:8080/", "data:text/html,x", false},
        {"http://127.0.0.1:8080/", "httpx", false},
        {"", "https://example.com/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeavesApplication(c.application, c.url), c.leaves) << c.application << " " << c.url;
    }
}

TEST(ViewerRules, ASelfSignedCertificateIsTakenOnlyFromTheLocalHttpsApplication) {
    const struct {
        std::string local;
        std::string url;
        bool accepted;
    } cases[] = {
        {"https://127.0.0.1:8443/", "https://127.0.0.1:8443/index.html", true},
        {"HTTPS://127.0.0.1:8443/", "https://127.0.0.1:8443/", true},
        {"https://127.0.0.1:8443/", "https://127.0.0.1:9443/", false},
        {"https://127.0.0.1:8443/", "https://example.com/", false},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/", false},
        {"https://127.0.0.10:8443/", "https://127.0.0.10:8443/", false},
        {"https://localhost:8443/", "https://localhost:8443/", false},
        {"", "https://127.0.0.1:8443/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AcceptsSelfSignedCertificate(c.local, c.url), c.accepted) << c.local << " " << c.url;
    }
}

TEST(ViewerRules, OnlyTheApplicationsPagesGetNotificationsAndTheClipboard) {
    const struct {
        PagePermission permission;
        bool applicationPage;
        bool granted;
    } cases[] = {
        {PagePermission::Notifications, true, true},   {PagePermission::ClipboardRead, true, true},
        {PagePermission::Other, true, false},          {PagePermission::Notifications, false, false},
        {PagePermission::ClipboardRead, false, false}, {PagePermission::Other, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GrantsPagePermission(c.permission, c.applicationPage), c.granted)
            << static_cast<int>(c.permission) << " " << c.applicationPage;
    }
}

TEST(ViewerRules, TheContextMenuKeepsNeitherWaysOutNorStraySeparators) {
    using I = ContextMenuItem;
    const struct {
        std::vector<I> items;
        bool inspector;
        std::vector<bool> kept;
    } cases[] = {
        {{I::Back, I::Forward, I::Reload, I::Stop, I::Separator, I::Other},
         false,
         {false, false, false, false, false, true}},
        {{I::Other, I::Separator, I::NewWindow, I::Separator, I::Other},
         false,
         {true, true, false, false, true}},
        {{I::Other, I::Separator, I::Download, I::Separator}, false, {true, false, false, false}},
        {{I::Other, I::Separator, I::Inspect}, false, {true, false, false}},
        {{I::Other, I::Separator, I::Inspect}, true, {true, true, true}},
        {{I::Separator, I::Separator}, true, {false, false}},
        {{}, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeptContextMenuItems(c.items, c.inspector), c.kept);
    }
}

TEST(ViewerRules, TheEnginesItemNamesSayWhatTheItemsDo) {
    const struct {
        std::string name;
        ContextMenuItem item;
    } cases[] = {
        {"back", ContextMenuItem::Back},
        {"reload", ContextMenuItem::Reload},
        {"openLinkInNewWindow", ContextMenuItem::NewWindow},
        {"webCapture", ContextMenuItem::NewWindow},
        {"saveImageAs", ContextMenuItem::Download},
        {"saveAs", ContextMenuItem::Download},
        {"inspectElement", ContextMenuItem::Inspect},
        {"copy", ContextMenuItem::Other},
        {"spellCheck", ContextMenuItem::Other},
        {"Back", ContextMenuItem::Other},
        {"", ContextMenuItem::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContextMenuItemNamed(c.name), c.item) << c.name;
    }
}

TEST(LockedBounds, LockedEdgesKeepTheirDistanceWhenTheAreaGrowsOrShrinks) {
    const Bounds placed{10, 20, 100, 50};
    const struct {
        EdgeLocks locks;
        int newWidth;
        int newHeight;
        Bounds expected;
    } cases[] = {
        {{false, false, false, false}, 400, 300, {10, 20, 100, 50}},
        {{true, true, true, true}, 400, 300, {10, 20, 300, 150}},
        {{false, false, true, true}, 400, 300, {210, 120, 100, 50}},
        {{true, false, true, false}, 150, 300, {10, 20, 50, 50}},
        {{true, true, false, true}, 100, 150, {10, 20, 100, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LockedBounds(placed, c.locks, 200, 200, c.newWidth, c.newHeight), c.expected)
            << c.newWidth << "x" << c.newHeight;
    }
}

} // namespace
