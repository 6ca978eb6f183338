#pragma once
// A test file's whole content, read in binary; empty when the file cannot be read.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace VelmoraBundle::test {

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

} // namespace VelmoraBundle::test
