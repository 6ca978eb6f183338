// The file a printed page goes to by default.
#include <gtest/gtest.h>

#include "platform/gtk/ViewerPrinting.h"

using namespace VelmoraBundle;

TEST(ViewerPrinting, APagesTitleBecomesAPlainFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"Quarterly figures", "Quarterly figures.pdf"},
        {"Invoices 2026/12", "Invoices 2026_12.pdf"},
        {"..", "page.pdf"},
        {"", "page.pdf"},
        {"  .hidden  ", "hidden.pdf"},
        {"tab\there", "tab_here.pdf"},
        {"Caf\u00e9 \u65e5\u672c", "Caf\u00e9 \u65e5\u672c.pdf"},
    };
    for (const auto& [title, name] : cases) {
        EXPECT_EQ(gtk::PrintFileName(title), name) << title;
    }
}
