// libFuzzer harness: the page's bridge messages through the whole request handler on the fake
// platform, each signed as the page signs it. The input is the message's envelope text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/BridgeRig.h"

namespace {

bool lowerContains(std::string text, const std::string& part) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text.find(part) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using VelmoraBundle::test::BridgeRig;
    static std::unique_ptr<BridgeRig> rig;
    static int runs = 0;
    // What a rig records grows with every message; a fresh one now and then keeps memory flat.
    if (!rig || ++runs % 512 == 0) {
        rig.reset();
        rig = std::make_unique<BridgeRig>();
        std::filesystem::create_directories(rig->Platform.Folders().Desktop());
    }
    const std::string envelope(reinterpret_cast<const char*>(data), size);
    // Saves write where the page says, absolute paths included: not on the machine that fuzzes.
    if (lowerContains(envelope, "save")) {
        return -1;
    }
    rig->Message(envelope);
    return 0;
}
