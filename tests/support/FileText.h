#pragma once
// Text that tests read: a file's whole content, a line from a pipe, a figure of this process's
// status.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace VelmoraBundle::test {

// Read in binary; empty when the file cannot be read.
inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Up to the first line break (left out) or the end of the input, a byte at a time so that
// nothing after the line is taken from the descriptor.
inline std::string ReadLine(int descriptor) {
    std::string line;
    char c = 0;
    while (::read(descriptor, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"); -1 when it is not there.
inline long ProcessStatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::strlen(field)));
        }
    }
    return -1;
}

} // namespace VelmoraBundle::test
