#pragma once
// Sets or clears environment variables for one test and puts the earlier values back afterwards.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace VelmoraBundle::test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved) {
            put(name, value);
        }
    }

    // An absent value clears the variable.
    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved.count(name)) {
            const char* previous = std::getenv(name.c_str());
            saved[name] = previous ? std::optional<std::string>(previous) : std::nullopt;
        }
        put(name, value);
    }

private:
    static void put(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
        // An empty value removes the variable on Windows.
        _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
#endif
    }

    std::map<std::string, std::optional<std::string>> saved;
};

} // namespace VelmoraBundle::test
