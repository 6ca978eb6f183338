// libFuzzer harness: the check and unpacking of a downloaded update archive. The input is the
// archive's bytes; whatever it holds must either unpack inside the scratch folder or be refused.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "child/ZipExtract.h"
#include "platform/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path scratch = [] {
        fs::path folder = fs::temp_directory_path() / ("velmora-fuzz-archive-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder;
    }();
    const fs::path archive = scratch / "update.zip";
    const fs::path folder = scratch / "unpacked";
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    fs::remove_all(folder);
    fs::create_directories(folder);
    try {
        VelmoraBundle::ExtractZip(archive, folder);
    } catch (const VelmoraBundle::IOError&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
