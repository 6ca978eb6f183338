#pragma once
// A private D-Bus session bus for one test, and the stand-in StatusNotifierWatcher on it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/DesktopSession.h"

namespace VelmoraBundle::test {

class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const std::filesystem::path& folder)
        : socket(folder / "bus"), Address("unix:path=" + socket.string()),
          daemon("/usr/bin/dbus-daemon", {"--session", "--nofork", "--address=" + Address}, {},
                 folder / "dbus-daemon.log") {
        if (!WaitFor([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(10))) {
            throw std::runtime_error("dbus-daemon did not start");
        }
    }

private:
    std::filesystem::path socket;

public:
    const std::string Address;

private:
    Program daemon;
};

// The stand-in watcher; it ends (and its name goes from the bus) with the object.
class StandInWatcher {
public:
    StandInWatcher(const PrivateSessionBus& bus, const std::filesystem::path& log, bool host = true)
        : log(log) {
        std::vector<std::string> arguments{VELMORA_SOURCE_DIR "/tests/helpers/StatusNotifierWatcher.py",
                                           bus.Address};
        if (!host) {
            arguments.push_back("--no-host");
        }
        program = std::make_unique<Program>("/usr/bin/python3", arguments,
                                            std::map<std::string, std::string>{}, log);
        if (!WaitFor([&] { return Log().find("watching") != std::string::npos; }, std::chrono::seconds(20))) {
            throw std::runtime_error("the stand-in watcher did not start: " + Log());
        }
    }
    // What the watcher wrote: a line "registered <service>/<path>" for each item it took.
    std::string Log() const {
        std::ifstream stream(log);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }
    void Stop() { program.reset(); }

private:
    std::filesystem::path log;
    std::unique_ptr<Program> program;
};

inline bool DBusAvailable() {
    return std::filesystem::exists("/usr/bin/dbus-daemon") &&
           std::system("/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") == 0;
}

} // namespace VelmoraBundle::test
