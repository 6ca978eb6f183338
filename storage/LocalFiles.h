#pragma once
// The page's local files: path placeholders, whole-file read and save, and one-level folder
// listings. Each operation returns the reply the page gets, as JSON; it knows nothing of the view,
// of threads or of sending. Every failure of the file work itself is answered in the reply
// ("result" false, "errorNumber", "errorMessage").
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Desktop.h"
#include "platform/Json.h"
#include "storage/LocalPath.h"

namespace VelmoraBundle {

class LocalFiles {
public:
    // The largest file a page may read: its reply holds the file as Base64 text (4/3 of its size)
    // twice over while it is written and sent, and the page's script engine must hold that text as
    // one string again. A page that needs more should not take it in one message.
    static constexpr std::size_t MaxReadSize = std::size_t{256} << 20;

    // `definitions`: the placeholder table as it stands now; `desktop` guesses the file types.
    LocalFiles(LocalPathDefinitions definitions, platform::Desktop& desktop)
        : definitions(std::move(definitions)), desktop(desktop) {}

    std::optional<std::filesystem::path> Resolve(const std::string& path) const;

    // The reply of "internal_fileRead": "result", "path", and "actualPath" once the file is open,
    // "data" (Base64 in lines of 76) once it is read.
    Json Read(const std::string& path) const;
    // The same read with the content as it is, for a reply that carries it as bytes.
    struct FileBytes {
        Json Reply;        // as Read's, without "data"
        std::string Bytes; // the file's content once "result" is true; else empty
    };
    FileBytes ReadBytes(const std::string& path) const;
    // The reply of "internal_fileSave": "path", "actualPath" when the path names an item, "result".
    // The data is checked as Base64 before the file is touched.
    Json Save(const std::string& path, std::string_view base64) const;
    // The reply of "internal_directoryListing": "path" and "children", one object per direct child
    // in the folder's own order; on failure "path" and "result" false.
    Json Listing(const std::string& path) const;

private:
    LocalPathDefinitions definitions;
    platform::Desktop& desktop;
};

} // namespace VelmoraBundle
