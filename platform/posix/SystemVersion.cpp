/*
 * Reads the kernel's release text with uname and splits it into numbers and a build text. The
 * splitting works on a view that shrinks from the front: each step takes what it recognises, and
 * what remains at the end becomes the build.
 */
#include "platform/posix/SystemVersion.h"

#include <sys/utsname.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/Errors.h"

namespace VelmoraBundle::posix {

namespace {

// Reads a number at the front of the text and drops it; 0 when there is none.
long long takeNumber(std::string_view& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Also reached when the number does not fit a long long; the digits then stay in the text and
    // end up in the build.
    if (error != std::errc()) {
        return 0;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

} // namespace

// For 6.8.0-45-generic the loop takes 6, 8 and 0, the hyphen is dropped, Build is 45-generic and
// Text is "6.8.0 (45-generic)". With 6.1-rc3 the loop stops after 1, Patch keeps its initial value
// and Build is rc3.
platform::OperatingSystemVersion ParseSystemVersion(std::string_view release) {
    platform::OperatingSystemVersion version;
    long long* const parts[] = {&version.Major, &version.Minor, &version.Patch};
    for (std::size_t index = 0; index < std::size(parts); ++index) {
        if (index > 0) {
            // A dot counts only with a digit behind it; otherwise it stays for the build text. The
            // digit check also keeps from_chars from reading a minus sign here.
            if (release.size() < 2 || release.front() != '.' || release[1] < '0' || release[1] > '9') {
                break;
            }
            release.remove_prefix(1);
        }
        *parts[index] = takeNumber(release);
    }
    if (!release.empty() && (release.front() == '-' || release.front() == '.' || release.front() == '+' ||
                             release.front() == '_' || release.front() == '~')) {
        release.remove_prefix(1);
    }
    version.Build = std::string(release);
    version.Text = std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
                   std::to_string(version.Patch);
    if (!version.Build.empty()) {
        version.Text += " (" + version.Build + ")";
    }
    return version;
}

platform::OperatingSystemVersion SystemVersion() {
    utsname names{};
    if (uname(&names) != 0) {
        // Saved at once, since building the message may change errno.
        const int number = errno;
        throw IOError(number, std::string("Could not read the system version: ") + std::strerror(number));
    }
    return ParseSystemVersion(names.release);
}

} // namespace VelmoraBundle::posix
