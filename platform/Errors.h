#pragma once
// The failure kinds that callers tell apart. Every failure is an exception with a message text.
#include <stdexcept>
#include <string>

namespace VelmoraBundle {

// A refused connection, a time-out or a protocol failure of an HTTP request.
class NetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input/output failure of the file layer, with the platform's error number (errno).
class IOError : public std::runtime_error {
public:
    IOError(int number, const std::string& message) : std::runtime_error(message), Number(number) {}
    int Number;
};

// An item that was asked for but could not be formed (for example a path that resolves to nothing).
class MissingObjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text that is not JSON, or a member asked of something that is not an object.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A member that the JSON object does not hold.
class KeyNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace VelmoraBundle
