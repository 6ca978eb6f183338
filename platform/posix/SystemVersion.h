#pragma once
// The operating system's version as the kernel reports it (uname).
#include <string_view>

#include "platform/Desktop.h"

namespace VelmoraBundle::posix {

// The running kernel's version, read afresh at each call.
platform::OperatingSystemVersion SystemVersion();

// Splits a kernel release text such as "6.8.0-45-generic": up to three leading numbers give
// major, minor and patch (missing ones are 0); what follows, less its leading separator, is the
// build text. Text is "major.minor.patch (build)", or without the parentheses when the build is empty.
platform::OperatingSystemVersion ParseSystemVersion(std::string_view release);

} // namespace VelmoraBundle::posix
