/*
 * Checks the user agent and the JSON description of host and system that a view forms from the
 * platform's data. Both are formed while a decimal-comma locale is in force, so a number written
 * by the rules of the locale would show up as a wrong text or a wrong type. The fixture switches
 * the locale for each test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "platform/fake/FakePlatform.h"
#include "support/ScratchFolder.h"
#include "view/View.h"

using namespace VelmoraBundle;

namespace {

// Gives the tests public access to the two getters and inherits the constructors, so that it can
// be built straight from the fake platform.
class IdentifiedView : public View {
public:
    using View::getSystemData;
    using View::getUserAgent;
    using View::View;
};

// Writes decimal commas and groups thousands with points, as German does.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // One byte of value 3, not the digit: groups of three, repeated, so 1234567 is written as
    // 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

// Switches the whole program to a decimal-comma locale for one test: the C library's one if the
// system has it, the C++ one always.
class CommaLocale {
public:
    // With a null name setlocale only reports the current locale. The answer is copied into a
    // string because later calls may overwrite it.
    CommaLocale() : previousC(std::setlocale(LC_ALL, nullptr)), previous(std::locale()) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
            // A locale that is not installed gives null and changes nothing, so with none of the
            // four the C library keeps its locale.
            if (std::setlocale(LC_ALL, name)) {
                break;
            }
        }
        // The new locale owns the facet and deletes it. Having no name, it leaves the C library's
        // locale as set above.
        std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    }
    ~CommaLocale() {
        // The C++ locale goes back first: if it has a name, this call sets the C library's locale
        // too, which the next line then puts right.
        std::locale::global(previous);
        std::setlocale(LC_ALL, previousC.c_str());
    }

private:
    std::string previousC;
    std::locale previous;
};

#if defined(__x86_64__)
constexpr const char* processor = "x86_64";
constexpr int processorCode = 1;
#elif defined(__aarch64__)
constexpr const char* processor = "aarch64";
constexpr int processorCode = 2;
#endif

struct SystemData : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    // Declared last, so the locale is switched after the platform is built and restored before the
    // platform goes.
    CommaLocale locale;
};

TEST_F(SystemData, UserAgentNamesSystemProcessorAndVersionWithAPoint) {
    IdentifiedView view(platform);
    EXPECT_EQ(view.getUserAgent(),
              std::string("Mozilla/5.0 (6.1.0 (42-test); ") + processor + ") VelmoraBundle/1.0");
}

TEST_F(SystemData, DescribesHostAndSystemWithTypedMembers) {
    platform.Desktop.Version = {6, 8, 12, "1234", "6.8.12 (1234)"};
    IdentifiedView view(platform);
    const std::string text = view.getSystemData();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text, view.getSystemData());

    const auto data = Json::parse(text);
    EXPECT_EQ(data.at("name"), "VelmoraBundle");
    EXPECT_TRUE(data.at("version").is_number_integer());
    EXPECT_EQ(data.at("version"), 1);
    EXPECT_TRUE(data.at("orvoVersionNumber").is_number());
    EXPECT_GE(data.at("orvoVersionNumber").get<double>(), 3.0);
    EXPECT_NE(data.at("orvoVersionString").get<std::string>().find("WebKitGTK"), std::string::npos);

    const auto& system = data.at("system");
    for (const char* name : {"platform", "versionMajor", "versionMinor", "versionPatch", "cpu", "arch"}) {
        EXPECT_TRUE(system.at(name).is_number_integer()) << name;
    }
    EXPECT_EQ(system.at("platform"), 3);
    EXPECT_EQ(system.at("versionMajor"), 6);
    EXPECT_EQ(system.at("versionMinor"), 8);
    EXPECT_EQ(system.at("versionPatch"), 12);
    EXPECT_EQ(system.at("versionBuild"), "1234"); // text although it holds only digits
    EXPECT_EQ(system.at("versionString"), "6.8.12 (1234)");
    EXPECT_EQ(system.at("cpu"), processorCode);
    EXPECT_EQ(system.at("arch"), 1);
}

} // namespace
