#pragma once
// The page's file-type filter, in the form pages written for the Windows build send: pairs of
// "Description|pattern;pattern", joined by "|", for example "Images|*.png;*.jpg|All files|*".
// Toolkit-free, so the dialogs of any backend can share it.
#include <string>
#include <vector>

namespace VelmoraBundle::gtk {

struct FileFilterEntry {
    std::string Name;
    std::vector<std::string> Patterns;
};

// The filter's entries in their order. Blanks around names and patterns are dropped, and so are
// empty patterns and entries without any. A last description without patterns is taken as its
// own pattern list. "*.*" (every file on Windows) becomes "*". Empty text gives no entries.
std::vector<FileFilterEntry> ParseFileFilter(const std::string& text);

// The glob pattern that matches file names without regard to ASCII letter case, as Windows
// matches them: "*.png" becomes "*.[pP][nN][gG]". Bracket expressions and escapes stay as they are.
std::string CaseInsensitivePattern(const std::string& pattern);

} // namespace VelmoraBundle::gtk
