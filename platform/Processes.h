#pragma once
// Starting and stopping the child application's process, and the listen test for ports.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace VelmoraBundle::platform {

// What the file names of executables end with on this system.
#ifdef _WIN32
inline constexpr const char* ExecutableExtension = ".exe";
#else
inline constexpr const char* ExecutableExtension = "";
#endif

class Processes {
public:
    virtual ~Processes() = default;

    // Starts the executable with these arguments (no shell), detached from any console, with
    // standard input from the null device, in a process group of its own, and so that it and
    // every process it starts (whatever group or session they move to) end when the host ends in
    // any way. A child that ends by itself is reaped, and what it started ended. Returns the
    // process id, or 0 when it could not be started.
    // `environment` ("NAME=value" each) is added to the host's own, replacing variables of the
    // same names; unlike the command line, no other user can read it.
    virtual std::int64_t Start(const std::filesystem::path& executable,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {}) = 0;

    // Ends the process and every process it started (politely, then by force) and reaps it. True
    // when it was ended.
    virtual bool Stop(std::int64_t processId) = 0;

    // Whether the process that Start returned has ended, by itself or stopped; true for an id
    // that this object does not know.
    virtual bool Ended(std::int64_t processId) = 0;

    // Whether a listening socket could be opened on 127.0.0.1 at this port a moment ago.
    virtual bool CanListen(int port) = 0;

    // Whether something on 127.0.0.1 accepts connections at this port now (a connection is
    // opened and closed again at once).
    virtual bool Accepts(int port) = 0;

    // A uniformly drawn integer in [low, high].
    virtual std::int64_t RandomInteger(std::int64_t low, std::int64_t high) = 0;
};

} // namespace VelmoraBundle::platform
