// The page reads and writes whole local files; content travels as Base64 both ways.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "common/JsonAccess.h"
#include "common/Base64.h"
#include "storage/Base64File.h"
#include "storage/LargeBuffer.h"
#include "storage/PosixFile.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {
constexpr std::size_t base64LineLength = 76;
constexpr const char* defaultSavePath = "{desktop}/file.txt";

// The line-sized rows at the file's start, read with pread and encoded straight into `text` by
// several threads at once, each its own share of the rows. Returns the bytes taken, a whole
// number of rows; 0 when the file turned out shorter than its size said (nothing is kept then).
std::size_t encodeRowsInShares(const FileDescriptor& file, std::size_t expected, std::string& text) {
    constexpr std::size_t rowBytes = base64LineLength / 4 * 3;
    constexpr std::size_t rowText = base64LineLength + 1;
    constexpr std::size_t rowsPerRead = 8192;
    const std::size_t rows = expected / rowBytes;
    const std::size_t start = text.size();
    text.resize(start + rows * rowText);
    const std::size_t shares = SharesFor(rows * rowBytes, 4 << 20);
    std::vector<int> failures(shares, 0); // errno of a share, or -1 for a short file
    RunInShares(shares, [&](std::size_t share) {
        const std::size_t first = rows * share / shares;
        const std::size_t end = rows * (share + 1) / shares;
        const auto buffer = std::make_unique_for_overwrite<char[]>(rowsPerRead * rowBytes);
        for (std::size_t row = first; row < end;) {
            const std::size_t count = std::min(rowsPerRead, end - row);
            std::size_t filled = 0;
            while (filled < count * rowBytes) {
                const ssize_t got = ::pread(file.Get(), buffer.get() + filled, count * rowBytes - filled,
                                            static_cast<off_t>(row * rowBytes + filled));
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    failures[share] = got < 0 ? errno : -1;
                    return;
                }
                filled += static_cast<std::size_t>(got);
            }
            Base64EncodeLines({buffer.get(), filled}, base64LineLength, text.data() + start + row * rowText);
            row += count;
        }
    });
    for (const int failure : failures) {
        if (failure > 0) {
            text.resize(start);
            errno = failure;
            RaiseErrno();
        }
        if (failure < 0) {
            text.resize(start);
            return 0;
        }
    }
    return rows * rowBytes;
}

// The file's Base64 text. A large file's rows are read and encoded in shares on several threads;
// whatever follows them (the last partial line, or what the file gained meanwhile) is read a
// chunk at a time, so the whole file's bytes are never held beside the text.
void encodeFile(const FileDescriptor& file, std::string& text) {
    constexpr std::size_t chunkSize = 1 << 20;
    constexpr std::size_t sharedFrom = 8 << 20;
    const std::size_t expected = SizeHint(file);
    const std::size_t characters = (expected + 2) / 3 * 4;
    ReserveLarge(text, characters + characters / base64LineLength + 1);

    std::size_t taken = 0;
    if (expected >= sharedFrom) {
        taken = encodeRowsInShares(file, expected, text);
        if (::lseek(file.Get(), static_cast<off_t>(taken), SEEK_SET) < 0) {
            RaiseErrno();
        }
    }
    // One byte more than the rest should hold, so that the end shows at once.
    const std::size_t size = std::min(chunkSize, expected - std::min(expected, taken) + 1);
    const auto chunk = std::make_unique_for_overwrite<char[]>(size);
    Base64Appender appender(text, base64LineLength, taken > 0);
    while (const std::size_t count = ReadSome(file, chunk.get(), size)) {
        appender.Append({chunk.get(), count});
    }
    appender.Finish();
}

} // namespace

void View::receivedFileRead(const std::string& path) {
    if (path.empty()) {
        return;
    }
    const auto item = parseLocalPath(path);
    if (!item) {
        throw MissingObjectError("The path names no file.");
    }

    Json reply = Json::object();
    reply["result"] = true;
    reply["path"] = path;
    try {
        const FileDescriptor file = OpenForReading(*item);
        reply["actualPath"] = item->string();
        std::string encoded;
        encodeFile(file, encoded);
        reply["data"] = std::move(encoded);
    } catch (const IOError& error) {
        reply["result"] = false;
        reply["errorMessage"] = error.what();
        reply["errorNumber"] = error.Number;
    }
    SendMessage("internal_fileRead", reply);
}

void View::receivedFileSave(const Json& parameters) {
    const std::string path = json::MemberText(parameters, "path", defaultSavePath);
    std::string dataStorage;
    const std::string_view data = json::MemberTextView(parameters, "data", dataStorage);

    Json reply = Json::object();
    reply["path"] = path;
    const auto item = parseLocalPath(path);
    if (!item) {
        reply["result"] = false;
        SendMessage("internal_fileSave", reply);
        return;
    }
    reply["actualPath"] = item->string();

    try {
        WriteBase64File(*item, data);
        reply["result"] = true;
    } catch (const IOError& error) {
        reply["result"] = false;
        reply["errorNumber"] = error.Number;
        reply["errorMessage"] = error.what();
    }
    SendMessage("internal_fileSave", reply);
}

} // namespace VelmoraBundle
