/*
 * Runs the barcode scanner and the picture decoder without using a camera and checks which outcome
 * comes back. The fixture saves the QR code of a known URI as a PNG, which the tests feed in as a
 * GStreamer source, through the file chooser or straight to the decoder. Scanner callbacks land in
 * an Outcome while the test turns the GTK loop, so expectations on them make sense only after the
 * loop has run. Each test declares its Outcome before the scanner that is given its address, so
 * the Outcome lives longer.
 */
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/gtk/BarcodeDecoding.h"
#include "platform/gtk/GLibHandles.h"
#include "platform/gtk/GtkBarcodeScanner.h"
#include "support/GtkLoop.h"
#include "support/ScratchFolder.h"
#include "totp/TOTP.h"

using namespace VelmoraBundle;

namespace {

struct Outcome : platform::BarcodeScannerEvents {
    std::optional<std::string> completed;
    int cancelled = 0;
    int failed = 0;
    // A completed scan adds at most one, while each cancel or failure adds one more, so two
    // cancelled scans give 2.
    int count() const { return (completed ? 1 : 0) + cancelled + failed; }
    void onScanCompleted(const std::string& text) override { completed = text; }
    void onScanCancelled() override { ++cancelled; }
    void onScanFailed() override { ++failed; }
};

void savePng(const platform::Image& image, const std::filesystem::path& file) {
    // The pixbuf borrows the pixels without copying them, so the image must outlive it. Four bytes
    // a pixel make a row Width * 4 bytes long: 256 for the 64-pixel blank picture.
    gtk::GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(image.Pixels.data(), GDK_COLORSPACE_RGB, TRUE,
                                                               8, image.Width, image.Height, image.Width * 4,
                                                               nullptr, nullptr));
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", nullptr, nullptr));
}

// Gives null when no visible toplevel has the scanner's title, which is how the tests tell that
// the scan's window has gone. Only the list is freed, since GTK owns the windows.
GtkWindow* scannerWindow() {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
        if (title && std::string(title) == gtk::GtkBarcodeScanner::WindowTitle &&
            gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            found = GTK_WINDOW(item->data);
        }
    }
    g_list_free(windows);
    return found;
}

// Searches depth first and stops at the first button whose label matches exactly; null when there
// is none.
GtkWidget* findButton(GtkWidget* widget, const std::string& label) {
    if (GTK_IS_BUTTON(widget)) {
        const char* text = gtk_button_get_label(GTK_BUTTON(widget));
        if (text && label == text) {
            return widget;
        }
    }
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* item = children; item && !found; item = item->next) {
            found = findButton(GTK_WIDGET(item->data), label);
        }
        g_list_free(children);
    }
    return found;
}

// Answers the next file chooser that opens with this file, as a user would: selects it, and
// once the chooser has loaded its folder and shows it selected, presses Open.
void answerFileChooser(const std::filesystem::path& file) {
    // The timer callback captures nothing, as a plain C function pointer requires, so the file and
    // the progress are kept in statics. Each call resets both, so only one answer can be pending
    // at a time.
    static std::filesystem::path answer;
    static bool selected = false;
    answer = file;
    selected = false;
    g_timeout_add(
        100,
        [](gpointer) -> gboolean {
            GList* windows = gtk_window_list_toplevels();
            GtkWidget* chooser = nullptr;
            for (GList* item = windows; item; item = item->next) {
                if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) &&
                    gtk_widget_get_visible(GTK_WIDGET(item->data))) {
                    chooser = GTK_WIDGET(item->data);
                }
            }
            g_list_free(windows);
            if (!chooser) {
                return G_SOURCE_CONTINUE;
            }
            if (!selected) {
                gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), answer.c_str());
                selected = true;
                return G_SOURCE_CONTINUE;
            }
            gtk::GCharPtr current(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
            // The chooser loads its folder in the background and may report no file, or another
            // one, for a few rounds; pressing Open then would not give the wanted file.
            if (!current || answer != current.get()) {
                return G_SOURCE_CONTINUE;
            }
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

struct GtkScanner : ::testing::Test {
    test::ScratchFolder scratch;
    // Members are initialised in this order: the folder before the path inside it, and totp before
    // the URI taken from it.
    std::filesystem::path qr = scratch.Path / "code.png";
    TOTP totp{"com.velmorabundle.demo"};
    std::string expected = totp.ToURI("VelmoraBundle", "demo@example.com");

    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY();
        const auto image = totp.ToQRCode("VelmoraBundle", "demo@example.com", 300, 300);
        ASSERT_TRUE(image);
        savePng(*image, qr);
    }
};

TEST_F(GtkScanner, DecodesAStillPictureFedAsTheSource) {
    Outcome outcome;
    // imagefreeze repeats the one decoded picture as a stream, so the scanner gets frames as it
    // would from a camera.
    gtk::GtkBarcodeScanner scanner(nullptr, "filesrc location=" + qr.string() + " ! pngdec ! imagefreeze");
    scanner.SetEvents(&outcome);
    scanner.StartScan();
    ASSERT_TRUE(test::RunGtkUntil([&] { return outcome.count() > 0; }));
    ASSERT_TRUE(outcome.completed);
    EXPECT_EQ(*outcome.completed, expected);
    EXPECT_EQ(outcome.count(), 1);
    EXPECT_EQ(scannerWindow(), nullptr);
}

TEST_F(GtkScanner, PipelineErrorFails) {
    Outcome outcome;
    // Every element here exists, so the error comes from filesrc when it finds no file. The
    // unknown element in the next test already stops the pipeline from being built.
    gtk::GtkBarcodeScanner scanner(nullptr, "filesrc location=" + (scratch.Path / "missing.png").string() +
                                                " ! pngdec ! imagefreeze");
    scanner.SetEvents(&outcome);
    scanner.StartScan();
    ASSERT_TRUE(test::RunGtkUntil([&] { return outcome.count() > 0; }));
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.count(), 1);
}

TEST_F(GtkScanner, UnknownSourceElementFails) {
    Outcome outcome;
    gtk::GtkBarcodeScanner scanner(nullptr, "nosuchvelmorasource");
    scanner.SetEvents(&outcome);
    scanner.StartScan();
    ASSERT_TRUE(test::RunGtkUntil([&] { return outcome.count() > 0; }));
    EXPECT_EQ(outcome.failed, 1);
}

TEST_F(GtkScanner, ClosingTheWindowCancels) {
    Outcome outcome;
    // A picture without a code keeps the scan running until the user gives up.
    gtk::GtkBarcodeScanner scanner(nullptr, "videotestsrc pattern=black is-live=true");
    scanner.SetEvents(&outcome);
    scanner.StartScan();
    ASSERT_TRUE(test::RunGtkUntil([] { return scannerWindow() != nullptr; }));
    // Lets the scan run for a while, so that the zero count below shows that black frames do not
    // end it.
    test::RunGtkFor(std::chrono::milliseconds(300));
    // Asking again while it runs brings the same window forward.
    scanner.StartScan();
    EXPECT_EQ(outcome.count(), 0);
    gtk_window_close(scannerWindow());
    ASSERT_TRUE(test::RunGtkUntil([&] { return outcome.count() > 0; }));
    EXPECT_EQ(outcome.cancelled, 1);
    EXPECT_EQ(outcome.count(), 1);
    EXPECT_EQ(scannerWindow(), nullptr);

    // The next scan starts afresh.
    scanner.StartScan();
    ASSERT_TRUE(test::RunGtkUntil([] { return scannerWindow() != nullptr; }));
    gtk_window_close(scannerWindow());
    // The first cancel is still counted in this Outcome, so the wait is for a count above 1.
    ASSERT_TRUE(test::RunGtkUntil([&] { return outcome.count() > 1; }));
    EXPECT_EQ(outcome.cancelled, 2);
}

TEST_F(GtkScanner, WithoutACameraAPictureFileIsDecoded) {
    if (gtk::GtkBarcodeScanner::CameraPresent()) {
        GTEST_SKIP() << "this machine has a camera";
    }
    const auto blank = scratch.Path / "blank.png";
    // 64 * 64 * 4 = 16384 bytes of 255 make an opaque white picture with no code in it.
    savePng(platform::Image{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255)}, blank);
    struct Case {
        std::filesystem::path picture;
        bool completes;
    };
    for (const Case& c : {Case{qr, true}, Case{blank, false}}) {
        Outcome outcome;
        gtk::GtkBarcodeScanner scanner(nullptr, "v4l2src");
        scanner.SetEvents(&outcome);
        scanner.StartScan();
        // No camera: the window waits for a picture instead of failing at once.
        ASSERT_TRUE(test::RunGtkUntil([] { return scannerWindow() != nullptr; }));
        test::RunGtkFor(std::chrono::milliseconds(200));
        EXPECT_EQ(outcome.count(), 0);
        GtkWidget* open = findButton(GTK_WIDGET(scannerWindow()), "Open image…");
        ASSERT_TRUE(open);
        // Set up before the click, so that the timer is already there if the click does not return
        // until the chooser is answered.
        answerFileChooser(c.picture);
        gtk_button_clicked(GTK_BUTTON(open));
        ASSERT_TRUE(test::RunGtkUntil([&] { return outcome.count() > 0; }));
        if (c.completes) {
            EXPECT_EQ(outcome.completed, expected);
        } else {
            // No camera and no code in the picture.
            EXPECT_EQ(outcome.failed, 1);
        }
        EXPECT_EQ(outcome.count(), 1);
        EXPECT_EQ(scannerWindow(), nullptr);
    }
}

TEST_F(GtkScanner, PictureFilesDecodeOrNot) {
    const auto blank = scratch.Path / "blank.png";
    platform::Image white{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255)};
    savePng(white, blank);
    const auto text = scratch.Path / "notes.png";
    // Named like a PNG but holding text, so the decoder has to give no result for content it
    // cannot load.
    std::ofstream(text) << "not a picture";

    EXPECT_EQ(gtk::DecodeBarcodeFile(qr), expected);
    EXPECT_EQ(gtk::DecodeBarcodeFile(blank), std::nullopt);
    EXPECT_EQ(gtk::DecodeBarcodeFile(text), std::nullopt);
    EXPECT_EQ(gtk::DecodeBarcodeFile(scratch.Path / "missing.png"), std::nullopt);
}

} // namespace
