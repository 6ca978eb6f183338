#include "storage/Base64File.h"

#include <cerrno>
#include <string>

#include "platform/Errors.h"
#include "storage/Base64.h"
#include "storage/PosixFile.h"

namespace VelmoraBundle {

void WriteBase64File(const std::filesystem::path& file, std::string_view text) {
    std::string bytes;
    try {
        bytes = Base64Decode(text);
    } catch (const Base64Error& error) {
        // Bad input never reaches the file: it stays as it was.
        throw IOError(EINVAL, std::string("The data is not valid Base64: ") + error.what());
    }
    WriteWhole(file, bytes);
}

} // namespace VelmoraBundle
