#pragma once
// Desktop notifications through the session's notification server (org.freedesktop.Notifications).
#include <string>

namespace VelmoraBundle::gtk {

// Shows a notification with its title and body; false when no notification server answers.
// application: the name the server shows as the sender.
bool ShowDesktopNotification(const std::string& application, const std::string& title,
                             const std::string& body);

} // namespace VelmoraBundle::gtk
