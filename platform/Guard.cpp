/*
 * Holds one process-wide failure handler behind a mutex and routes escaped exceptions to it.
 * RunGuarded catches whatever its action throws and passes it to ReportUnhandledFailure, which
 * calls the installed handler or, without one, prints the text that FailureText extracts.
 */
#include "platform/Guard.h"

#include <iostream>
#include <mutex>
#include <string>

namespace VelmoraBundle::platform {

namespace {
std::mutex handlerMutex;
FailureHandler installedHandler;
} // namespace

void SetUnhandledFailureHandler(FailureHandler handler) {
    std::lock_guard lock(handlerMutex);
    installedHandler = std::move(handler);
}

std::string FailureText(std::exception_ptr failure) {
    try {
        // Rethrowing is how the content of an exception_ptr is reached. The pointer must not be
        // null.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown failure.";
    }
}

void ReportUnhandledFailure(std::exception_ptr failure) {
    FailureHandler handler;
    {
        // Only the copy is made under the lock, so a handler may itself install another one
        // without deadlocking.
        std::lock_guard lock(handlerMutex);
        handler = installedHandler;
    }
    if (!handler) {
        std::cerr << "Unhandled failure: " << FailureText(failure) << std::endl;
        return;
    }
    try {
        handler(failure);
    } catch (...) {
        // The handler is the last stop; a failure inside it must not escape into the toolkit.
        std::cerr << "Failure in the unhandled-failure handler: " << FailureText(std::current_exception())
                  << std::endl;
    }
}

bool RunGuarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (...) {
        ReportUnhandledFailure(std::current_exception());
        return false;
    }
}

} // namespace VelmoraBundle::platform
