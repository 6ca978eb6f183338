#pragma once
// Pins of a server's public key, in the form libcurl takes them: "sha256//" and the Base64 of the
// SHA-256 of the DER-encoded public key. A server that makes its own certificate (the child
// application) is recognised by it.
#include <string>
#include <string_view>

namespace VelmoraBundle::platform {

// The pin of the certificate in PEM or DER form; empty when the text holds no certificate.
std::string PublicKeyPinOfPem(std::string_view pem);
std::string PublicKeyPinOfDer(std::string_view der);

} // namespace VelmoraBundle::platform
