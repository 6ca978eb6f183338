/*
 * Fills "{{NAME}}" placeholders in a template tree while copying it. CopyTemplate walks the source
 * folder and passes relative paths and file contents alike through Substitute, which throws on a
 * bad placeholder. Files written before such a throw stay, so cleaning up is the caller's task.
 */
#include "TemplateCopy.h"

#include <fstream>
#include <sstream>

namespace VelmoraBundle::newapp {

namespace fs = std::filesystem;

std::string Substitute(const std::string& text, const TemplateValues& values) {
    std::string result;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find("{{", at);
        if (open == std::string::npos) {
            result.append(text, at, std::string::npos);
            return result;
        }
        const std::size_t close = text.find("}}", open + 2);
        if (close == std::string::npos) {
            throw TemplateError("unclosed placeholder: " + text.substr(open, 40));
        }
        // With X as "1", "a{{X}}b" gives open 1, close 4, name "X", and the scan goes on at 6.
        // Inserted values are not scanned again.
        const std::string name = text.substr(open + 2, close - open - 2);
        const auto value = values.find(name);
        if (value == values.end()) {
            throw TemplateError("no value for the placeholder {{" + name + "}}");
        }
        result.append(text, at, open - at);
        result += value->second;
        at = close + 2;
    }
}

void CopyTemplate(const fs::path& from, const fs::path& to, const TemplateValues& values) {
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path relative = fs::path(Substitute(fs::relative(entry.path(), from).string(), values));
        const fs::path target = to / relative;
        if (entry.is_directory()) {
            fs::create_directories(target);
            continue;
        }
        std::ifstream input(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << input.rdbuf();
        // Catches a failed open. An empty file marks only `text` as failed, so it is still copied.
        if (!input) {
            throw TemplateError("cannot read " + entry.path().string());
        }
        fs::create_directories(target.parent_path());
        std::ofstream output(target, std::ios::binary | std::ios::trunc);
        output << Substitute(text.str(), values);
        // Closing flushes, so a full disk shows in the check below.
        output.close();
        if (!output) {
            throw TemplateError("cannot write " + target.string());
        }
        fs::permissions(target, entry.status().permissions(), fs::perm_options::replace);
    }
}

} // namespace VelmoraBundle::newapp
