// velmorabundle-new: makes a new application on the VelmoraBundle host from the templates.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "KitFiles.h"
#include "NewOptions.h"
#include "TemplateCopy.h"
#include "tools/sign/SigningKey.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

// Status 2 means the command line was wrong; 1 means that making the application failed.
constexpr int usageStatus = 2;
constexpr int failureStatus = 1;

// The date is in UTC, so it can differ from the local one around midnight. It takes ten characters
// and a terminator, which fit in the buffer.
std::string today() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// The letter on the placeholder icon: the title's first letter or digit.
std::string initialOf(const newapp::NewOptions& options) {
    // The name serves only when the title has no ASCII letter or digit. Bytes of other characters
    // are passed over: "Über" gives "B". The casts matter because isalnum and toupper are
    // undefined for negative values.
    for (char c : options.Title + options.Name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    return "A";
}

// Compares whole path components, not characters: /u/app-keys/k is not inside /u/app, while
// /u/app/k and /u/app itself are. weakly_canonical resolves links in the part that exists and
// accepts a tail that does not, which the application's folder still is when main asks.
bool isInside(const fs::path& file, const fs::path& folder) {
    const fs::path a = fs::weakly_canonical(fs::absolute(file));
    const fs::path b = fs::weakly_canonical(fs::absolute(folder));
    const auto [end, ignored] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end == b.end();
}

// The update key pair: the one already kept in the file, or a new one whose private half goes
// into it (readable by its owner only, in a folder only its owner can enter).
std::pair<std::string, bool> publicKeyFrom(const fs::path& keyFile) {
    std::error_code error;
    if (fs::exists(keyFile, error)) {
        return {sign::SigningKey::Load(keyFile).PublicKey(), true};
    }
    const fs::path folder = keyFile.parent_path();
    // Only a folder created here has its permissions narrowed; one that exists already keeps its
    // own.
    if (!folder.empty() && !fs::exists(folder, error)) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    const auto key = sign::SigningKey::Generate();
    sign::WritePrivateFile(keyFile, key.PrivatePem());
    return {key.PublicKey(), false};
}

} // namespace

int main(int argc, char** argv) {
    newapp::NewOptions options;
    try {
        options = newapp::ParseNewOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const newapp::UsageError& error) {
        std::cerr << "velmorabundle-new: " << error.what() << "\n\n" << newapp::NewUsage();
        return usageStatus;
    }
    if (options.Help) {
        std::cout << newapp::NewUsage();
        return 0;
    }
    // With Folder "." in /home/u, the name my-app gives /home/u/my-app; the printed paths and the
    // comparison with the key file rest on this form.
    const fs::path folder = fs::absolute(options.Folder / options.Name).lexically_normal();
    // Stays false until the folder is ours, so that refusing an existing folder never leads to its
    // removal below.
    bool made = false;
    try {
        const fs::path templates = newapp::TemplateFolder();
        if (fs::exists(folder)) {
            throw std::runtime_error(folder.string() + " exists already");
        }
        // value_or takes a finished argument, so DefaultKeyFile runs even when a key file was
        // given.
        const fs::path keyFile =
            fs::absolute(options.KeyFile.value_or(newapp::DefaultKeyFile(options.BundleID)));
        // Must come before publicKeyFrom, which may write the key. A key inside the folder would
        // also be deleted by the cleanup after a failed copy.
        if (isInside(keyFile, folder)) {
            throw std::runtime_error("the private key must stay outside the application's folder: " +
                                     keyFile.string());
        }
        // A new key outlives a later failure, since the cleanup removes only the application's
        // folder; the next run with the same key file then reuses it.
        const auto [publicKey, reused] = publicKeyFrom(keyFile);
        const bool node = options.Child == newapp::ChildKind::Node;
        // Substitute throws for a name that is not in this map, so a placeholder added to a
        // template needs an entry here too.
        const newapp::TemplateValues values{
            {"APP_NAME", options.Name},
            {"APP_TITLE", options.Title},
            {"BUNDLE_ID", options.BundleID},
            {"UPDATE_URL", options.UpdateURL},
            {"PUBLIC_KEY", publicKey},
            {"KEY_FILE", keyFile.string()},
            {"MAINTAINER", options.Maintainer},
            {"INITIAL", initialOf(options)},
            {"TODAY", today()},
            {"CHILD_LANGUAGE", node ? "Node" : "C++"},
            {"CHILD_FILES", node ? "`child/server.mjs` on the Node child library" : "`child/main.cpp`"},
        };
        fs::create_directories(folder);
        made = true;
        newapp::CopyTemplate(templates / "common", folder, values);
        // Copied second, so a file that is also in "common" is replaced by the child's own.
        newapp::CopyTemplate(templates / (node ? "node" : "cpp"), folder, values);
        std::cout << "Made " << folder.string() << " (" << options.Title << ", " << options.BundleID << ", "
                  << (node ? "Node" : "C++") << " child).\n"
                  << (reused ? "Updates are signed with the key kept in "
                             : "The private key for signing updates is in ")
                  << keyFile.string() << ": keep it safe and out of the repository.\n\n"
                  << "  cd " << folder.string() << "\n"
                  << "  script/run        builds and runs the application\n"
                  << "  script/test       builds and runs its tests\n"
                  << "  script/package    makes its Debian package\n"
                  << "  docs/windows.md   "
                  << (node ? "what its Windows build must bring" : "its Windows build") << "\n";
        return 0;
    } catch (const std::exception& error) {
        // The error_code form keeps a failed removal from throwing, so the first error is still
        // the one reported.
        if (made) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        std::cerr << "velmorabundle-new: " << error.what() << "\n";
        return failureStatus;
    }
}
