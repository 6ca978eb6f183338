#include "storage/Base64File.h"

#include <cerrno>
#include <string>

#include "common/Base64.h"
#include "platform/Errors.h"
#include "platform/File.h"

namespace VelmoraBundle {

void WriteBase64File(const std::filesystem::path& file, std::string_view base64) {
    try {
        Base64Validate(base64);
    } catch (const Base64Error& error) {
        throw IOError(EINVAL, std::string("The data is not valid Base64: ") + error.what());
    }
    platform::File written = platform::File::OpenForWriting(file);
    Base64DecodeTo(base64, [&written](std::string_view piece) { written.WriteAll(piece); });
    written.Close();
}

} // namespace VelmoraBundle
