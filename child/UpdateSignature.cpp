#include "child/UpdateSignature.h"

namespace VelmoraBundle {

// Until the signature check is in place, nothing downloaded counts as signed.
void VerifyFileSignature(const std::string&, const std::filesystem::path&, const std::string&) {
    throw SignatureError("Update signatures cannot be checked in this build.");
}

void VerifyDownloadSignature(platform::HttpClient&, const std::string&, const std::filesystem::path&,
                             const std::string&) {
    throw SignatureError("Update signatures cannot be checked in this build.");
}

} // namespace VelmoraBundle
