#pragma once
// The application object: opens the main window when the platform starts the application, keeps
// it alive, and is the last stop for every failure that nothing else catches.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "view/View.h"

namespace VelmoraBundle {

class trayItemMain;

class App {
public:
    // Builds the main window on the platform; called once, in Opening.
    using MainWindowFactory = std::function<std::unique_ptr<View>(platform::Platform&)>;

    static constexpr int MajorVersion = 1;
    static constexpr int MinorVersion = 0;
    static constexpr int BugVersion = 0;
    static constexpr int NonReleaseVersion = 0;

    // Installs the unhandled-failure handler and becomes the current application object.
    // arguments: what the start was given to open (URLs, file paths), handed to the main window.
    App(platform::Platform& platform, MainWindowFactory createMainWindow,
        std::vector<std::string> arguments = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The application object of this process; raises when there is none.
    static App& Current();

    // Raises Opening inside the platform's event loop and runs it; then shuts the main window's
    // host down (View::ShutDown) however the loop ended. Returns the quit status.
    int Run();

    // A termination signal or an interrupt arrived: the main window closes through the closing
    // protocol (View::Terminate), or the application quits with status 0 while there is none.
    void TerminationRequested();

    // Creates the main window into `view` and opens it. A failure is reported like any other
    // unhandled one; `view` then stays absent.
    void Opening();

    // Shows the failure's text in one message box and quits with status 1. Returns true (handled).
    bool UnhandledException(std::exception_ptr failure);

    platform::Platform& Platform() { return platform; }

    // Keeps a notification-area item alive while the application runs.
    void AddTrayItem(std::shared_ptr<trayItemMain> item);

    // The main window; absent until Opening has created it.
    std::unique_ptr<View> view;

private:
    platform::Platform& platform;
    MainWindowFactory createMainWindow;
    std::vector<std::string> arguments;
    std::vector<std::shared_ptr<trayItemMain>> trayItems;
    bool failing = false;
};

} // namespace VelmoraBundle
