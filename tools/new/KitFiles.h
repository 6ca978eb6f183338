#pragma once
// Where velmorabundle-new finds its templates: installed, in share/velmorabundle/templates beside
// the program's bin folder; in a build tree, in the source folder it was built from.
#include <filesystem>

namespace VelmoraBundle::newapp {

// Raises std::runtime_error when neither exists.
std::filesystem::path TemplateFolder();

// The private key's default place, outside every project: $XDG_CONFIG_HOME (or ~/.config)
// /velmorabundle/keys/<bundle identifier>.pem.
std::filesystem::path DefaultKeyFile(const std::string& bundleId);

} // namespace VelmoraBundle::newapp
