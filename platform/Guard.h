#pragma once
// Every entry from the platform into the core runs guarded: a failure that escapes an event
// handler, a timer action, a posted function or a worker thread ends in the application's
// unhandled-failure handler instead of reaching the toolkit or terminating the process.
#include <exception>
#include <functional>
#include <string>

namespace VelmoraBundle::platform {

using FailureHandler = std::function<void(std::exception_ptr)>;

// Installs the handler (the application object does this once at start).
void SetUnhandledFailureHandler(FailureHandler handler);

// Hands a failure to the handler. Without a handler the failure's text goes to standard error.
// Must be called on the user-interface thread; worker threads post it there first.
void ReportUnhandledFailure(std::exception_ptr failure);

// Runs the action; a failure that escapes it is reported. Returns false when it failed.
bool RunGuarded(const std::function<void()>& action);

// The message text of a failure, for showing it.
std::string FailureText(std::exception_ptr failure);

} // namespace VelmoraBundle::platform
