#pragma once
// Desktop services on GIO: the default browser and default applications as the desktop
// environment has them configured, file types from the shared MIME database, the kernel version.
#include "platform/Desktop.h"

namespace VelmoraBundle::gtk {

// Call on the user-interface thread: launching asks GDK for a launch context, so that the
// started program comes to the front (startup notification with the current time).
class GioDesktop final : public platform::Desktop {
public:
    bool OpenURL(const std::string& url) override;
    bool OpenFile(const std::filesystem::path& file) override;
    std::string GuessMimeType(const std::filesystem::path& file) override;
    platform::OperatingSystemVersion SystemVersion() override;
};

} // namespace VelmoraBundle::gtk
