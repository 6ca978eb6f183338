// How the host identifies itself to the child application: the user agent and the system data.
#include <charconv>
#include <string_view>

#include "view/View.h"

#ifndef VELMORA_GTK_VERSION
#error "The build passes the toolkit's versions (VELMORA_GTK_VERSION, VELMORA_WEBKIT_VERSION)."
#endif

namespace VelmoraBundle {

namespace {

constexpr const char* libraryName = "VelmoraBundle";
constexpr int libraryVersion = 1;

// The desktop framework is GTK with WebKitGTK for the viewer; their versions come from the build.
constexpr std::string_view gtkVersion = VELMORA_GTK_VERSION;
constexpr std::string_view webkitVersion = VELMORA_WEBKIT_VERSION;

#if defined(_WIN32)
constexpr int platformCode = 1;
#elif defined(__APPLE__)
constexpr int platformCode = 2;
#elif defined(__linux__)
constexpr int platformCode = 3;
#else
#error "No platform code for this system."
#endif

#if defined(__x86_64__) || defined(_M_X64)
constexpr int processorCode = 1;
constexpr const char* processorText = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr int processorCode = 2;
constexpr const char* processorText = "aarch64";
#else
#error "No processor code for this processor."
#endif

static_assert(sizeof(void*) == 8, "The host is built for 64-bit systems only.");
constexpr int architectureCode = 1;

// GTK's major and minor version as one number ("3.24.38" gives 3.24), read without the locale.
double frameworkVersionNumber() {
    const std::size_t firstPoint = gtkVersion.find('.');
    const std::size_t secondPoint =
        gtkVersion.find('.', firstPoint == std::string_view::npos ? 0 : firstPoint + 1);
    const std::string_view majorMinor = gtkVersion.substr(0, secondPoint);
    double number = 0;
    std::from_chars(majorMinor.data(), majorMinor.data() + majorMinor.size(), number);
    return number;
}

std::string frameworkVersionLabel() {
    return "GTK " + std::string(gtkVersion) + ", WebKitGTK " + std::string(webkitVersion);
}

// The version in the form "#0.0", always with a decimal point whatever the locale says.
std::string versionText(double version) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, version, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string View::getUserAgent() {
    const std::string systemText = platform.Shell().SystemVersion().Text;
    return std::string("Mozilla/5.0") + " (" + systemText + "; " + processorText + ") " + libraryName + "/" +
           versionText(libraryVersion);
}

std::string View::getSystemData() {
    Json data = Json::object();
    data["name"] = libraryName;
    data["version"] = libraryVersion;
    data["orvoVersionNumber"] = frameworkVersionNumber();
    data["orvoVersionString"] = frameworkVersionLabel();
    auto& desktop = platform.Shell();
    Json system = Json::object();
    system["platform"] = platformCode;
    system["versionMajor"] = desktop.SystemVersion().Major;
    system["versionMinor"] = desktop.SystemVersion().Minor;
    system["versionPatch"] = desktop.SystemVersion().Patch;
    system["versionBuild"] = desktop.SystemVersion().Build;
    system["versionString"] = desktop.SystemVersion().Text;
    system["cpu"] = processorCode;
    system["arch"] = architectureCode;
    data["system"] = std::move(system);
    return data.dump();
}

} // namespace VelmoraBundle
