// Large replies through the real demo host, its real child and the page library: a file of
// 64 MiB arrives byte for byte as bytes and as Base64 (decoded and encoded again by the engine's
// own coder, which this page has), an empty file as no bytes, a listing of thousands of files
// comes whole, and a request that gets no reply holds up none of the later ones.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <fstream>
#include <random>

#include "support/DesktopSession.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::Program;

namespace {

const std::filesystem::path binFolder = VELMORA_BIN_DIR;
// The parent is taken from the path's text, so VELMORA_BIN_DIR must not end in a slash:
// "build/bin" gives "build", but "build/bin/" would give "build/bin".
const std::filesystem::path screens = binFolder.parent_path() / "tests" / "screens";

// DIGEST is replaced by the SHA-256 of the file, in hex.
constexpr const char* largePage = R"html(<!doctype html>
<meta charset="utf-8">
<title>Large pending</title>
<body style="font: 20px sans-serif"><p id="out">working</p>
<script type="module">
import { connect, base64ToBytes, bytesToBase64 } from '/velmorabundle.js';
const hex = async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)),
                                        (b) => b.toString(16).padStart(2, '0')).join('');
try {
    const bundle = await connect();
    const never = bundle.request('pageOnlyMessage');  // the host has no reply for a name it does not know
    const asBytes = await bundle.fileReadBytes('{appuser}/big.bin', { timeout: 60000 });
    const asText = await bundle.fileRead('{appuser}/big.bin', { timeout: 60000 });
    const listing = await bundle.directoryListing('{appuser}/many', { timeout: 60000 });
    let timedOut = false;
    await bundle.request('pageOnlyMessage', {}, { timeout: 500 }).catch(() => { timedOut = true; });
    const empty = await bundle.fileRead('', { timeout: 5000 });
    const bytesSame = (await hex(asBytes.data)) === 'DIGEST';
    const decoded = base64ToBytes(asText.data);
    const textSame = (await hex(decoded)) === 'DIGEST';
    // The host breaks its Base64 into lines; the page's encoder writes the same without them.
    const encodedSame = bytesToBase64(decoded) === asText.data.replace(/\r?\n/g, '');
    const none = await bundle.fileRead('{appuser}/empty.bin', { timeout: 5000 });
    const noBytes = none.result && none.data === '' && base64ToBytes(none.data).length === 0 &&
                    bytesToBase64(new Uint8Array()) === '';
    const native = typeof Uint8Array.fromBase64 === 'function' && typeof Uint8Array.prototype.toBase64 === 'function';
    const listed = listing.children.length;
    const summary = `Large bytes ${bytesSame} text ${textSame} encoded ${encodedSame} native ${native} ` +
                    `nothing ${noBytes} listed ${listed} timeout ${timedOut} empty ${empty.result}`;
    document.getElementById('out').textContent = summary;
    document.title = summary;
    void never;
} catch (error) {
    document.title = `Large failed ${error}`;
}
</script>
)html";

// Writes two lowercase digits for each byte, as the page's own hex function does with toString(16)
// and padStart. The page compares the two texts with ===, so a difference in case or a dropped
// leading zero would fail the test.
std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string text;
    for (unsigned char byte : digest) {
        static constexpr char hex[] = "0123456789abcdef";
        // The high half comes first: 0x0b gives "0", then "b". The bytes are unsigned, so the
        // shift stays within 0 to 15.
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
    }
    return text;
}

TEST(LargeReplies, AFileOfMegabytesAndAListingOfThousandsReachThePageWhole) {
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "no display: run under script/xvfb-run";
    }
    // Declared before the host, so it is destroyed after it and the folder outlives the program
    // that uses it.
    test::ScratchFolder scratch;
    const auto home = scratch.Path / "home";
    const auto data = home / ".local/share/com.velmorabundle.demo";
    const auto application = data / "application";
    std::filesystem::create_directories(data);
    // The recursive copy creates the application folder itself; only its parent has to exist
    // beforehand.
    std::filesystem::copy(binFolder / "resources/compiled/linux", application,
                          std::filesystem::copy_options::recursive);
    std::ofstream(application / "application.json", std::ios::trunc)
        << R"({"version": 999, "bundleId": "com.velmorabundle.demo"})";

    // That is 67108869 bytes, a multiple of three, so the Base64 text is 89478492 characters with
    // no padding. The odd length also means that blocks of any even size leave a short last one.
    std::string bytes(64 * 1024 * 1024 + 5, '\0');
    // With a fixed seed the standard generator yields the same bytes on every run, so a failure
    // can be repeated.
    std::mt19937 random(3);
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    // The temporary stream closes at the end of the statement, so the whole file is written before
    // the host starts.
    std::ofstream(data / "big.bin", std::ios::binary) << bytes;
    // Opening the stream is what creates the file; nothing is written to it.
    std::ofstream(data / "empty.bin", std::ios::binary).flush();
    std::filesystem::create_directories(data / "many");
    for (int i = 0; i < 3000; ++i) {
        std::ofstream(data / "many" / ("file " + std::to_string(i) + ".txt")) << i;
    }
    std::string page = largePage;
    const std::string digest = sha256Hex(bytes);
    // Each search starts again from the beginning. The loop ends because a digest in lowercase hex
    // can't contain the marker; the page has it twice, once for each way of reading.
    for (auto at = page.find("DIGEST"); at != std::string::npos; at = page.find("DIGEST")) {
        page.replace(at, 6, digest);
    }
    std::ofstream(application / "web/index.html", std::ios::trunc) << page;

    Program demo(binFolder / "velmorabundle-demo", {}, test::PrivateHomeEnvironment(home),
                 scratch.Path / "demo.log");
    // The last word is false because the page's fileRead with an empty path must be refused, while
    // the empty file counts under "nothing".
    const std::string expected = "Large bytes true text true encoded true native true nothing true listed "
                                 "3000 timeout true empty false";
    // The pattern accepts the failure title too, so an error in the page ends the wait at once
    // instead of after a minute. The starting title, "Large pending", doesn't match.
    const auto windows = test::WaitForWindows(demo.Pid, "^Large (bytes|failed).*", 60s);
    ASSERT_FALSE(windows.empty());
    // Here the whole title must match. If it doesn't, the message shows the actual title, which
    // tells which of the checks went wrong.
    EXPECT_TRUE(
        test::WaitFor([&] { return !test::VisibleWindows(demo.Pid, "^" + expected + "$").empty(); }, 5s))
        << test::ShellOutput("xdotool getwindowname " + std::to_string(windows.front()));
    test::Screenshot(screens / "large-replies.png");
    test::RequestClose(windows.front());
    EXPECT_EQ(demo.WaitExit(15s), 0);
}

} // namespace
