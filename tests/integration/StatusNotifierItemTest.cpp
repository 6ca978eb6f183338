// The tray item as a StatusNotifierItem, on a private session bus with a stand-in watcher: what
// it shows a host, what the host's clicks do, and the XEmbed icon that takes over without one.
#include <gtest/gtest.h>

#include <optional>

#include "platform/gtk/GtkPicture.h"
#include "platform/gtk/GtkTrayItem.h"
#include "support/GtkLoop.h"
#include "support/ScratchFolder.h"
#include "support/SessionBus.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path resources = VELMORA_BIN_DIR "/resources";

struct Recorder : platform::TrayItemEvents {
    void onTrayItemPressed(int code) override { Presses.push_back(code); }
    void onTrayItemMenuChosen(const std::string& item) override { Chosen.push_back(item); }
    std::vector<int> Presses;
    std::vector<std::string> Chosen;
};

struct StatusNotifier : ::testing::Test {
    test::ScratchFolder scratch;
    std::unique_ptr<test::PrivateSessionBus> bus;
    std::unique_ptr<test::StandInWatcher> watcher;
    gtk::GObjectPtr<GDBusConnection> itemBus;
    gtk::GObjectPtr<GDBusConnection> hostBus; // the panel's side
    Recorder recorder;

    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY();
        if (!test::DBusAvailable()) {
            GTEST_SKIP() << "dbus-daemon or python3-dbus is not installed";
        }
        bus = std::make_unique<test::PrivateSessionBus>(scratch.Path);
        itemBus.reset(connect());
        hostBus.reset(connect());
    }

    GDBusConnection* connect() {
        gtk::GErrorOut error;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            bus->Address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error.Out());
        EXPECT_TRUE(connection) << error.Message();
        return connection;
    }

    void startWatcher(bool host = true) {
        static int count = 0;
        watcher = std::make_unique<test::StandInWatcher>(
            *bus, scratch.Path / ("watcher" + std::to_string(++count) + ".log"), host);
    }

    std::unique_ptr<gtk::GtkTrayItem> createItem() {
        auto item = std::make_unique<gtk::GtkTrayItem>(itemBus.get());
        item->SetEvents(&recorder);
        item->SetIcon(gtk::GtkPicture::Load(resources / "logo_50x50.png"));
        item->SetTooltip("VelmoraBundle Demo");
        item->SetMenu({"Exit"});
        return item;
    }

    // A call from the host's side, answered while this thread runs the main loop (the item
    // answers on it).
    GVariant* call(const std::string& name, const char* path, const char* interface, const char* method,
                   GVariant* parameters) {
        struct Reply {
            bool done = false;
            GVariant* value = nullptr;
            std::string error;
        } reply;
        g_dbus_connection_call(
            hostBus.get(), name.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* reply = static_cast<Reply*>(data);
                gtk::GErrorOut error;
                reply->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.Out());
                reply->error = error.Message();
                reply->done = true;
            },
            &reply);
        EXPECT_TRUE(test::RunGtkUntil([&] { return reply.done; }));
        EXPECT_TRUE(reply.value) << method << ": " << reply.error;
        return reply.value;
    }

    GVariant* itemProperty(const gtk::GtkTrayItem& item, const char* interface, const char* path,
                           const char* name) {
        GVariant* reply = call(item.Notifier()->BusName(), path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface, name));
        if (!reply) {
            return nullptr;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    void callItem(const gtk::GtkTrayItem& item, const char* method, GVariant* parameters) {
        if (GVariant* reply = call(item.Notifier()->BusName(), gtk::StatusNotifierItem::ItemPath,
                                   "org.kde.StatusNotifierItem", method, parameters)) {
            g_variant_unref(reply);
        }
    }
};

TEST_F(StatusNotifier, RegistersWithTheWatcherAndShowsItsIconTooltipAndMenu) {
    startWatcher();
    auto item = createItem();
    ASSERT_TRUE(item->Notifier());
    ASSERT_TRUE(test::RunGtkUntil([&] { return item->Embedded(); })) << watcher->Log();
    EXPECT_NE(watcher->Log().find("registered " + item->Notifier()->BusName() + "/StatusNotifierItem"),
              std::string::npos)
        << watcher->Log();
    // One icon at a time: the XEmbed one stays hidden while a host shows this one.
    ASSERT_TRUE(item->XEmbedIcon());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    EXPECT_FALSE(gtk_status_icon_get_visible(item->XEmbedIcon()));
    G_GNUC_END_IGNORE_DEPRECATIONS

    const char* sni = "org.kde.StatusNotifierItem";
    const char* path = gtk::StatusNotifierItem::ItemPath;
    GVariant* pixmaps = itemProperty(*item, sni, path, "IconPixmap");
    ASSERT_TRUE(pixmaps);
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 width = 0, height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 50);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    const auto picture = gtk::GtkPicture::Load(resources / "logo_50x50.png");
    const auto expected = gtk::StatusNotifierItem::PixmapData(picture->Pixbuf());
    ASSERT_EQ(size, 50u * 50u * 4u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data));
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);

    GVariant* tooltip = itemProperty(*item, sni, path, "ToolTip");
    ASSERT_TRUE(tooltip);
    const gchar* title = nullptr;
    g_variant_get_child(tooltip, 2, "&s", &title);
    EXPECT_STREQ(title, "VelmoraBundle Demo");
    g_variant_unref(tooltip);

    GVariant* status = itemProperty(*item, sni, path, "Status");
    ASSERT_TRUE(status);
    EXPECT_STREQ(g_variant_get_string(status, nullptr), "Active");
    g_variant_unref(status);

    GVariant* menuPath = itemProperty(*item, sni, path, "Menu");
    ASSERT_TRUE(menuPath);
    EXPECT_STREQ(g_variant_get_string(menuPath, nullptr), gtk::StatusNotifierItem::MenuPath);
    g_variant_unref(menuPath);

    GVariant* layout =
        call(item->Notifier()->BusName(), gtk::StatusNotifierItem::MenuPath, "com.canonical.dbusmenu",
             "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    ASSERT_TRUE(layout);
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    ASSERT_EQ(g_variant_n_children(children), 1u);
    GVariant* exitItem = g_variant_get_variant(g_variant_get_child_value(children, 0));
    gint32 id = 0;
    GVariant* properties = nullptr;
    g_variant_get(exitItem, "(i@a{sv}@av)", &id, &properties, nullptr);
    EXPECT_EQ(id, 1);
    const gchar* label = nullptr;
    ASSERT_TRUE(g_variant_lookup(properties, "label", "&s", &label));
    EXPECT_STREQ(label, "Exit");
    g_variant_unref(properties);
    g_variant_unref(exitItem);
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
}

TEST_F(StatusNotifier, HostClicksAndMenuEventsReachTheItemsEvents) {
    startWatcher();
    auto item = createItem();
    ASSERT_TRUE(test::RunGtkUntil([&] { return item->Embedded(); })) << watcher->Log();
    struct Case {
        const char* method;
        std::optional<int> code;
    };
    // The reply comes after the item's handler ran (both on this thread), so a press that does
    // nothing is seen doing nothing once the call is answered.
    const Case cases[] = {
        {"Activate", platform::TrayDoubleClick},
        {"ContextMenu", platform::TrayRightButton},
        {"SecondaryActivate", std::nullopt},
    };
    for (const auto& c : cases) {
        recorder.Presses.clear();
        callItem(*item, c.method, g_variant_new("(ii)", 10, 20));
        EXPECT_EQ(recorder.Presses, c.code ? std::vector<int>{*c.code} : std::vector<int>{}) << c.method;
    }
    recorder.Presses.clear();
    callItem(*item, "Scroll", g_variant_new("(is)", 3, "vertical"));
    EXPECT_TRUE(recorder.Presses.empty());

    struct MenuCase {
        gint32 id;
        const char* event;
        bool chosen;
    };
    const MenuCase menuCases[] = {
        {1, "clicked", true}, {1, "hovered", false}, {0, "clicked", false}, {7, "clicked", false}};
    for (const auto& c : menuCases) {
        recorder.Chosen.clear();
        GVariant* reply =
            call(item->Notifier()->BusName(), gtk::StatusNotifierItem::MenuPath, "com.canonical.dbusmenu",
                 "Event", g_variant_new("(isvu)", c.id, c.event, g_variant_new_int32(0), 0u));
        if (reply) {
            g_variant_unref(reply);
        }
        EXPECT_EQ(recorder.Chosen, c.chosen ? std::vector<std::string>{"Exit"} : std::vector<std::string>{})
            << c.id << " " << c.event;
    }
    EXPECT_TRUE(recorder.Presses.empty());

    // Several events at once: each click counts, and the ids that name no item come back.
    recorder.Chosen.clear();
    GVariantBuilder group;
    g_variant_builder_init(&group, G_VARIANT_TYPE("a(isvu)"));
    for (gint32 id : {1, 9, 1}) {
        g_variant_builder_add(&group, "(isvu)", id, "clicked", g_variant_new_int32(0), 0u);
    }
    GVariant* reply =
        call(item->Notifier()->BusName(), gtk::StatusNotifierItem::MenuPath, "com.canonical.dbusmenu",
             "EventGroup", g_variant_new("(@a(isvu))", g_variant_builder_end(&group)));
    ASSERT_TRUE(reply);
    GVariant* errors = g_variant_get_child_value(reply, 0);
    gsize count = 0;
    const auto* ids = static_cast<const gint32*>(g_variant_get_fixed_array(errors, &count, sizeof(gint32)));
    EXPECT_EQ(std::vector<gint32>(ids, ids + count), std::vector<gint32>{9});
    g_variant_unref(errors);
    g_variant_unref(reply);
    EXPECT_EQ(recorder.Chosen, (std::vector<std::string>{"Exit", "Exit"}));
}

TEST_F(StatusNotifier, WatcherGoingAndComingSwitchesBetweenItAndTheXEmbedIcon) {
    startWatcher();
    auto item = createItem();
    ASSERT_TRUE(test::RunGtkUntil([&] { return item->Embedded(); }));

    // The panel goes: no notification area shows the item (this display has no XEmbed tray).
    watcher->Stop();
    ASSERT_TRUE(test::RunGtkUntil([&] { return !item->Embedded(); }));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    EXPECT_TRUE(gtk_status_icon_get_visible(item->XEmbedIcon()));
    G_GNUC_END_IGNORE_DEPRECATIONS

    // A panel that starts later takes the item again.
    startWatcher();
    ASSERT_TRUE(test::RunGtkUntil([&] { return item->Embedded(); })) << watcher->Log();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    EXPECT_FALSE(gtk_status_icon_get_visible(item->XEmbedIcon()));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

TEST_F(StatusNotifier, AWatcherWithoutAHostDoesNotCountAsShown) {
    startWatcher(false);
    auto item = createItem();
    const std::string registered = "registered " + item->Notifier()->BusName();
    ASSERT_TRUE(test::RunGtkUntil([&] { return watcher->Log().find(registered) != std::string::npos; }));
    EXPECT_FALSE(item->Embedded());

    auto setHost = [&](bool present) {
        if (GVariant* reply =
                call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                     "org.velmorabundle.test.Watcher", "SetHost", g_variant_new("(b)", present))) {
            g_variant_unref(reply);
        }
    };
    setHost(true);
    ASSERT_TRUE(test::RunGtkUntil([&] { return item->Embedded(); }));
    setHost(false);
    ASSERT_TRUE(test::RunGtkUntil([&] { return !item->Embedded(); }));
}

TEST_F(StatusNotifier, WithoutABusOnlyTheXEmbedIconIsLeft) {
    gtk::GtkTrayItem item(nullptr);
    item.SetTooltip("VelmoraBundle Demo");
    item.SetMenu({"Exit"});
    EXPECT_FALSE(item.Notifier());
    ASSERT_TRUE(item.XEmbedIcon());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    EXPECT_TRUE(gtk_status_icon_get_visible(item.XEmbedIcon()));
    G_GNUC_END_IGNORE_DEPRECATIONS
    // No XEmbed tray on this display either.
    EXPECT_FALSE(item.Embedded());
}

TEST(StatusNotifierPixmap, IsArgbInNetworkOrderWithOpaqueAlphaForPicturesWithoutIt) {
    struct Case {
        bool alpha;
        std::vector<guchar> pixels; // one row of two pixels
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {true,
         {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0x00},
         {0x44, 0x11, 0x22, 0x33, 0x00, 0xAA, 0xBB, 0xCC}},
        {false, {0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC}, {0xFF, 0x11, 0x22, 0x33, 0xFF, 0xAA, 0xBB, 0xCC}},
    };
    for (const auto& c : cases) {
        const int channels = c.alpha ? 4 : 3;
        // A row stride wider than the pixels, as GdkPixbuf may use.
        std::vector<guchar> rows(2 * 16, 0x99);
        std::copy(c.pixels.begin(), c.pixels.end(), rows.begin());
        std::copy(c.pixels.begin(), c.pixels.end(), rows.begin() + 16);
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_data(rows.data(), GDK_COLORSPACE_RGB, c.alpha, 8, 2, 2, 16, nullptr, nullptr);
        std::vector<std::uint8_t> twoRows = c.expected;
        twoRows.insert(twoRows.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(gtk::StatusNotifierItem::PixmapData(pixbuf), twoRows) << channels;
        g_object_unref(pixbuf);
    }
}

} // namespace
