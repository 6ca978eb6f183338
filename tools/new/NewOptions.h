#pragma once
// The command line of velmorabundle-new.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace VelmoraBundle::newapp {

enum class ChildKind { Node, Cpp };

struct NewOptions {
    std::string Name;     // the folder, program and package name: lower-case letters, digits, '-'
    std::string Title;    // the name people see
    std::string BundleID; // reverse domain name, also the name of the data folder
    ChildKind Child = ChildKind::Node;
    std::string UpdateURL;
    std::optional<std::filesystem::path> KeyFile;
    std::string Maintainer;
    std::filesystem::path Folder; // where the application's folder goes: Folder / Name
    bool Help = false;
};

// A command line that cannot be followed; its message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// arguments: without the program name. Raises UsageError.
NewOptions ParseNewOptions(const std::vector<std::string>& arguments);

// The title made from a name: "my-app" is "My App".
std::string TitleFromName(const std::string& name);

std::string NewUsage();

} // namespace VelmoraBundle::newapp
