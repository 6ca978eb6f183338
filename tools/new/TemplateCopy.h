#pragma once
// Copying a template folder into a new application: every "{{NAME}}" in file names and texts
// becomes its value.
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace VelmoraBundle::newapp {

using TemplateValues = std::map<std::string, std::string>;

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text with each "{{NAME}}" replaced; raises TemplateError for a name without a value, so
// that a misspelt placeholder never reaches a new application.
std::string Substitute(const std::string& text, const TemplateValues& values);

// Copies the folder's files below `to`, names and contents substituted, keeping each file's
// permissions (scripts stay executable). Files already there are replaced.
void CopyTemplate(const std::filesystem::path& from, const std::filesystem::path& to,
                  const TemplateValues& values);

} // namespace VelmoraBundle::newapp
