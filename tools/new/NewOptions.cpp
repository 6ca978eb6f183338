/*
 * Turns the command line into a NewOptions whose texts can go into generated files, or throws
 * UsageError at the first problem. One pass collects option values and positional words in any
 * order. Checks and defaults follow in a fixed order, because the title is made from the checked
 * name and the maintainer from the title and name. Defaults are filled in before the check of
 * their field, so they pass through the same rules as typed values.
 */
#include "NewOptions.h"

#include <cctype>
#include <regex>

#include "common/CommandLine.h"

namespace VelmoraBundle::newapp {

namespace {

// The texts land in CMake strings, C++ string literals, XML and desktop entries unescaped, so
// they hold no character that any of these would read as syntax.
bool isPlainText(const std::string& text) {
    // The unsigned type matters: bytes of UTF-8 text from 0x80 up must not turn negative and fall
    // below 0x20. So "é", bytes 0xC3 0xA9, is accepted.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f ||
            std::string_view("\"\\$@;<>&{}`").find(static_cast<char>(c)) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

// Each hyphen becomes a space and the character after it is upper-cased: "my-app2" gives "My
// App2". A digit at a word start stays as it is.
std::string TitleFromName(const std::string& name) {
    std::string title;
    bool wordStart = true;
    for (char c : name) {
        if (c == '-') {
            title += ' ';
            wordStart = true;
        } else {
            title += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            wordStart = false;
        }
    }
    return title;
}

// An option given twice keeps its last value.
NewOptions ParseNewOptions(const std::vector<std::string>& arguments) {
    NewOptions options;
    options.Folder = ".";
    std::vector<std::string> positional;
    for (const std::string& argument : arguments) {
        // Returns at once, with the other fields unchecked and perhaps empty, so a caller must
        // look at Help first. A bad argument before --help still throws.
        if (argument == "--help" || argument == "-h") {
            options.Help = true;
            return options;
        }
        if (auto value = OptionValue(argument, "bundle-id")) {
            options.BundleID = *value;
        } else if (auto value = OptionValue(argument, "child")) {
            if (*value == "node") {
                options.Child = ChildKind::Node;
            } else if (*value == "cpp") {
                options.Child = ChildKind::Cpp;
            } else {
                throw UsageError("--child must be node or cpp, not \"" + *value + "\".");
            }
        } else if (auto value = OptionValue(argument, "title")) {
            options.Title = *value;
        } else if (auto value = OptionValue(argument, "update-url")) {
            options.UpdateURL = *value;
        } else if (auto value = OptionValue(argument, "key-file")) {
            options.KeyFile = *value;
        } else if (auto value = OptionValue(argument, "maintainer")) {
            options.Maintainer = *value;
        } else if (auto value = OptionValue(argument, "directory")) {
            // Must stay behind the known options, since it catches whatever else starts with a
            // hyphen, a lone "-" included.
            options.Folder = *value;
        } else if (argument.rfind("-", 0) == 0) {
            throw UsageError("Unknown option " + argument + ".");
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 1) {
        throw UsageError("Name exactly one application, for example: velmorabundle-new myapp "
                         "--bundle-id=com.example.myapp");
    }
    options.Name = positional.front();
    // A Debian package name and a program name at once.
    if (!std::regex_match(options.Name, std::regex("[a-z][a-z0-9-]{0,62}")) || options.Name.back() == '-') {
        throw UsageError("The name must be lower-case letters, digits and '-', starting with a letter: \"" +
                         options.Name + "\".");
    }
    // Reverse domain notation, as desktop entries and AppStream ask; it also names a folder.
    static const std::regex bundle("[A-Za-z][A-Za-z0-9_-]*(\\.[A-Za-z][A-Za-z0-9_-]*)+");
    // Asked after the name check so that the suggested identifier is built from a valid name and
    // would itself be accepted.
    if (options.BundleID.empty()) {
        throw UsageError("--bundle-id=ID is required, for example --bundle-id=com.example." + options.Name +
                         ".");
    }
    if (!std::regex_match(options.BundleID, bundle) || options.BundleID.size() > 255) {
        throw UsageError("--bundle-id must be a reverse domain name such as com.example.myapp: \"" +
                         options.BundleID + "\".");
    }
    if (options.Title.empty()) {
        options.Title = TitleFromName(options.Name);
    }
    // The limit counts bytes, so accented letters use up more than one each.
    if (!isPlainText(options.Title) || options.Title.size() > 100) {
        throw UsageError("--title may not hold control characters or any of \" \\ $ @ ; < > & { } `.");
    }
    // Empty means no update address and skips the check. Otherwise something must follow "://",
    // and '@' is refused, so the URL cannot carry a user name.
    if (!options.UpdateURL.empty() &&
        (!std::regex_match(options.UpdateURL, std::regex("https?://[^\\s\"\\\\$@;<>{}`]+")))) {
        throw UsageError("--update-url must be an http or https URL: \"" + options.UpdateURL + "\".");
    }
    // For the name myapp with no title given, this makes "Myapp developers <myapp@localhost>".
    if (options.Maintainer.empty()) {
        options.Maintainer = options.Title + " developers <" + options.Name + "@localhost>";
    }
    // Only the part before '<' is tested as plain text, because the brackets and the address's '@'
    // would fail that test. Without a '<', find gives npos and the whole text is tested, then the
    // pattern refuses it for lacking the bracketed address.
    if (!isPlainText(options.Maintainer.substr(0, options.Maintainer.find('<'))) ||
        !std::regex_match(options.Maintainer, std::regex("[^<>]+ <[^<>\\s\"\\\\$;`{}]+>"))) {
        throw UsageError("--maintainer must read \"Name <address>\".");
    }
    return options;
}

// Values in parentheses at the end of an option's text are its defaults. Nothing ties this text to
// ParseNewOptions, so a change to an option there needs one here too.
std::string NewUsage() {
    return "Usage: velmorabundle-new NAME --bundle-id=ID [options]\n"
           "Makes the folder NAME with a new application on the VelmoraBundle host: its main window,\n"
           "its child application, icon, desktop entry, metainfo, tests and package script.\n"
           "\n"
           "  NAME                    folder, program and package name (a-z, 0-9, '-')\n"
           "  --bundle-id=ID          the application's identifier, e.g. com.example.myapp\n"
           "  --child=node|cpp        the child application's language (node)\n"
           "  --title=TITLE           the name people see (made from NAME)\n"
           "  --update-url=URL        the update manifest the application checks (none)\n"
           "  --key-file=FILE         where the private key for signing updates goes\n"
           "                          (~/.config/velmorabundle/keys/ID.pem); an existing key is used\n"
           "  --maintainer=TEXT       \"Name <address>\" for the package\n"
           "  --directory=DIR         make the folder inside DIR (the current folder)\n"
           "  --help                  show this text\n";
}

} // namespace VelmoraBundle::newapp
