#pragma once
// Scriptable doubles of every platform interface, for headless tests of the core: build a view
// on a FakePlatform, feed it events, and assert on what the fakes recorded.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace VelmoraBundle::fake {

class FakeTimer final : public platform::Timer {
public:
    FakeTimer(int period, std::function<void()> action) : Period(period), action(std::move(action)) {}
    void SetRepeating(bool repeating) override { running = repeating; }
    bool Repeating() const override { return running; }
    // Runs the action once, guarded, as the platform would on a tick.
    void Fire();
    int Period;

private:
    std::function<void()> action;
    bool running = false;
};

class FakeApplication final : public platform::Application {
public:
    int Run() override;
    void Quit(int status) override;
    void Post(std::function<void()> action) override;
    std::unique_ptr<platform::Timer> CreateTimer(int periodMilliseconds,
                                                 std::function<void()> action) override;
    std::filesystem::path ResourcesFolder() override { return Resources; }
    std::filesystem::path ExecutableFolder() override { return Executable; }
    void MessageBox(const std::string& message) override;
    std::int64_t NonReleaseVersion() const override { return BuildNumber; }
    // A claim of an identifier in RunningInstances fails; any other is this process's.
    bool ClaimInstance(const std::string& identifier, const std::vector<std::string>& arguments,
                       AnotherStartHandler onAnotherStart) override {
        ClaimedIdentifiers.push_back(identifier);
        ClaimArguments = arguments;
        if (RunningInstances.count(identifier) != 0) {
            return false;
        }
        AnotherStart = std::move(onAnotherStart);
        return true;
    }

    // Runs the posted actions that are waiting now; returns how many ran.
    int RunPending();
    // Runs posted actions until the condition holds or the time is up; true when it holds.
    bool RunUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::filesystem::path Resources;
    std::filesystem::path Executable;
    std::vector<std::string> MessageBoxes;
    std::int64_t BuildNumber = 0;
    std::optional<int> QuitStatus;
    int QuitCount = 0;
    std::set<std::string> RunningInstances;
    std::vector<std::string> ClaimedIdentifiers;
    // What a later start of the claimed identifier would run.
    platform::Application::AnotherStartHandler AnotherStart;
    std::vector<std::string> ClaimArguments; // what the last claim was given to hand over
    // The timers created so far (owned by their creators; cleared entries are null).
    std::vector<FakeTimer*> Timers;

private:
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> queue;
};

class FakeWindow final : public platform::Window {
public:
    void SetEvents(platform::WindowEvents* events) override { this->events = events; }
    void Show(platform::Window* parent = nullptr) override;
    void Hide() override { visible = false; }
    bool Visible() const override { return visible; }
    // Runs the closing protocol as the platform does: CancelClosing, then Closing.
    void Close() override;
    void Minimize() override { State = "minimized"; }
    void Maximize() override { State = "maximized"; }
    void Restore() override { State = "normal"; }
    int Left() const override { return left; }
    int Top() const override { return top; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void SetPosition(int left, int top) override;
    void SetSize(int width, int height) override;
    std::string Title() const override { return title; }
    void SetTitle(const std::string& title) override { this->title = title; }
    bool Modified() const override { return modified; }
    void SetModified(bool modified) override { this->modified = modified; }
    bool Placeable() const override { return IsPlaceable; }
    std::vector<platform::DesktopArea> MonitorWorkAreas() const override { return WorkAreas; }

    // The user moves or resizes the window: the position changes and the event is raised.
    void UserMove(int left, int top);
    void UserResize(int width, int height, bool live = false);

    std::string State = "normal";
    bool Closed = false;
    int CloseRequests = 0;
    int ShowCount = 0;
    bool IsPlaceable = true;
    std::vector<platform::DesktopArea> WorkAreas;

private:
    platform::WindowEvents* events = nullptr;
    bool visible = true;
    bool modified = false;
    int left = 100, top = 100, width = 900, height = 700;
    std::string title;
};

class FakeHtmlViewer final : public platform::HtmlViewer {
public:
    explicit FakeHtmlViewer(platform::HtmlViewerOptions options) : Options(std::move(options)) {}
    void SetUserAgent(const std::string& userAgent) override { UserAgent = userAgent; }
    void SetEvents(platform::HtmlViewerEvents* events) override { this->events = events; }
    void AddToWindow() override { Added = true; }
    void SetLocks(bool left, bool top, bool right, bool bottom) override;
    int Left() const override { return left; }
    int Top() const override { return top; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void SetBounds(int left, int top, int width, int height) override;
    void WarmUp() override { WarmedUp = true; }
    void SetLocalApplicationKeyPin(const std::string& pin) override { Options.LocalApplicationKeyPin = pin; }
    void LoadURL(const std::string& url) override;
    std::string CurrentURL() const override { return currentURL; }
    bool ConfirmClose() override {
        ++CloseQuestions;
        return PageLetsGo;
    }
    void Close() override {
        Closed = true;
        *closedState = true;
    }
    // Whether Close was called, readable after the view has let go of the viewer.
    std::shared_ptr<const bool> ClosedState() const { return closedState; }

    // The page navigates: returns whether the host cancelled it. Not cancelled: the URL is current.
    bool Navigate(const std::string& url);
    void CompleteDocument(const std::string& url);
    void ChangeTitle(const std::string& title);
    // The page's process ends by itself.
    void EndProcess(const std::string& reason);
    // The person drops files onto the page.
    void DropFiles(const std::vector<std::string>& paths);
    // The person zooms (Ctrl with +, - or 0).
    void Zoom(int direction);
    void SetZoom(double level) override { ZoomLevels.push_back(level); }
    void ShowProcessEnded(const std::string& url, const std::string& reason) override {
        ProcessEndedPages.push_back({url, reason});
    }
    // A request of the page's top document in this view.
    std::string Request(const std::string& method, const std::vector<std::string>& parameters);
    // A request as another view or frame would send it: a pop-up the page opened, a frame inside
    // the page.
    std::string RequestFrom(const platform::RequestSender& sender, const std::string& method,
                            const std::vector<std::string>& parameters);

    platform::HtmlViewerOptions Options;
    std::string UserAgent;
    std::vector<std::string> LoadedURLs;
    bool Added = false;
    bool WarmedUp = false;
    bool Closed = false;
    // Outlives the viewer: whether Close ran before the host let go of it.
    bool Locks[4] = {false, false, false, false};
    // The page's answer to the closing question (its beforeunload handler and the user).
    bool PageLetsGo = true;
    int CloseQuestions = 0;
    // The viewer's "stopped" pages shown: the address and the reason.
    std::vector<std::pair<std::string, std::string>> ProcessEndedPages;
    // Every zoom the host set.
    std::vector<double> ZoomLevels;

private:
    platform::HtmlViewerEvents* events = nullptr;
    int left = 0, top = 0, width = 0, height = 0;
    std::string currentURL;
    std::shared_ptr<bool> closedState = std::make_shared<bool>(false);
};

struct FakeRequest {
    std::string Method;
    std::string URL;
    std::map<std::string, std::string> Headers;
    std::string Content;
    std::string MimeType;
    bool CertificateValidation = true;
    std::string PinnedPublicKey;
    int TimeoutSeconds = 0;
    bool Async = false;
    std::optional<std::filesystem::path> Destination; // downloads
    std::optional<std::int64_t> MaximumBytes;         // downloads: their bounds
    std::optional<std::chrono::milliseconds> Deadline;
};

struct FakeResponse {
    int Status = 200;
    std::string Body;
    bool NetworkError = false;         // refused, timed out
    std::string PeerPublicKeyPin = {}; // the server's key, as an HTTPS server would show it
};

class FakeHttpClient final : public platform::HttpClient {
public:
    std::unique_ptr<platform::HttpConnection> CreateConnection() override;

    // Answers every request; the default answers 200 with an empty body.
    std::function<FakeResponse(const FakeRequest&)> Responder;
    std::vector<FakeRequest> Requests() const;
    void Record(const FakeRequest& request);
    void Clear();

private:
    mutable std::mutex mutex;
    std::vector<FakeRequest> requests;
};

class FakeProcesses final : public platform::Processes {
public:
    std::int64_t Start(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment = {}) override;
    bool Stop(std::int64_t processId) override;
    bool Ended(std::int64_t processId) override { return EndedProcesses.count(processId) > 0; }
    bool CanListen(int port) override { return !BusyPorts.count(port); }
    // Refuses that many checks first, then accepts.
    bool Accepts(int port) override {
        AcceptChecks.push_back(port);
        return RefusedChecks == 0 || --RefusedChecks < 0;
    }
    int RefusedChecks = 0;
    std::vector<int> AcceptChecks;
    std::int64_t RandomInteger(std::int64_t low, std::int64_t high) override;

    struct Started {
        std::filesystem::path Executable;
        std::vector<std::string> Arguments;
        std::vector<std::string> Environment;
    };
    std::vector<Started> StartedProcesses;
    std::vector<std::int64_t> Stopped;
    std::int64_t NextProcessId = 4242; // 0 makes starting fail
    // Given first, in order, before NextProcessId.
    std::deque<std::int64_t> ProcessIds;
    bool StopSucceeds = true;
    std::set<int> BusyPorts;
    // Processes that have ended by themselves.
    std::set<std::int64_t> EndedProcesses;
    // Drawn first, in order, before falling back to a seeded generator.
    std::deque<std::int64_t> RandomValues;

private:
    std::mt19937_64 generator{12345};
};

class FakeFolders final : public platform::SpecialFolders {
public:
    // Every folder is a child of the root, named after its role.
    explicit FakeFolders(std::filesystem::path root = {}) : Root(std::move(root)) {}
    std::filesystem::path UserData() override { return NoUserData ? std::filesystem::path() : Root / "data"; }
    std::filesystem::path UserPreferences() override { return Root / "config"; }
    std::filesystem::path Desktop() override { return Root / "Desktop"; }
    std::filesystem::path Documents() override { return Root / "Documents"; }
    std::filesystem::path Home() override { return Root; }
    std::filesystem::path Fonts() override { return Root / "fonts"; }
    std::filesystem::path Temporary() override { return Root / "tmp"; }
    std::filesystem::path SharedData() override { return Root / "shared"; }
    std::filesystem::path SharedDesktop() override { return Root / "shared-desktop"; }
    std::filesystem::path SharedDocuments() override { return Root / "shared-documents"; }
    std::filesystem::path SharedPreferences() override { return Root / "shared-config"; }
    std::filesystem::path Root;
    // The platform has no per-user application-data folder.
    bool NoUserData = false;
};

// Locks held by this fake, and those that a test says another process holds.
class FakeFileLocks final : public platform::FileLocks {
public:
    // Makes the file as the real one does, when the lock is free.
    std::unique_ptr<platform::FileLock> TryLock(const std::filesystem::path& file) override;
    // Whether someone holds the file's lock now.
    bool IsHeld(const std::filesystem::path& file) const;
    // Another process holds the lock of this file from now on.
    void HoldElsewhere(const std::filesystem::path& file);

private:
    std::shared_ptr<std::set<std::filesystem::path>> held =
        std::make_shared<std::set<std::filesystem::path>>();
};

class RecordingLog final : public platform::SystemLog {
public:
    void Critical(const std::string& line) override;
    void Identify(const std::string& identifier) override;
    std::vector<std::string> Lines() const;
    std::string Identifier() const;
    void Clear();

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    std::string identifier;
};

// A clock that moves only when told to, or when something sleeps on it.
class FakeClock final : public platform::Clock {
public:
    std::chrono::system_clock::time_point Now() override;
    void Sleep(std::chrono::milliseconds duration) override;
    void Set(std::chrono::system_clock::time_point moment);
    void SetSeconds(double secondsSince1970);
    void Advance(std::chrono::milliseconds duration);
    std::vector<std::chrono::milliseconds> Sleeps() const;

private:
    mutable std::mutex mutex;
    std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
    std::vector<std::chrono::milliseconds> sleeps;
};

class FakeDesktop final : public platform::Desktop {
public:
    bool OpenURL(const std::string& url) override;
    bool OpenFile(const std::filesystem::path& file) override;
    std::string GuessMimeType(const std::string& file, platform::FileKind kind) override;
    platform::OperatingSystemVersion SystemVersion() override { return Version; }

    std::vector<std::string> OpenedURLs;
    std::vector<std::filesystem::path> OpenedFiles;
    bool OpenSucceeds = true;
    platform::OperatingSystemVersion Version{6, 1, 0, "42-test", "6.1.0 (42-test)"};
};

class FakeDialogs final : public platform::Dialogs {
public:
    platform::DialogResult ShowMessageDialog(const platform::MessageDialogRequest& request,
                                             platform::Window* parent = nullptr) override;
    std::vector<std::filesystem::path>
    ShowOpenFileDialog(const platform::FileDialogRequest& request) override;
    std::optional<std::filesystem::path> ShowSaveDialog(const platform::FileDialogRequest& request) override;
    std::optional<std::filesystem::path>
    ShowFolderDialog(const platform::FileDialogRequest& request) override;

    // Scripted answers, taken in order; when empty the dialog is cancelled (None, nothing chosen).
    std::deque<platform::DialogResult> MessageAnswers;
    std::deque<std::vector<std::filesystem::path>> OpenAnswers;
    std::deque<std::optional<std::filesystem::path>> SaveAnswers;
    std::deque<std::optional<std::filesystem::path>> FolderAnswers;

    std::vector<platform::MessageDialogRequest> MessageRequests;
    std::vector<platform::Window*> MessageParents;
    std::vector<platform::FileDialogRequest> FileRequests; // open, save and folder, in order
};

class FakePlatform final : public platform::Platform {
public:
    // root: a scratch folder; the resources folder and the special folders live below it.
    explicit FakePlatform(const std::filesystem::path& root);

    platform::Application& App() override { return Application; }
    std::unique_ptr<platform::Window> CreateWindow() override;
    std::unique_ptr<platform::HtmlViewer> CreateViewer(platform::Window& window,
                                                       const platform::HtmlViewerOptions& options) override;
    platform::HttpClient& Http() override { return HttpClient; }
    platform::Processes& Process() override { return Processes; }
    platform::SpecialFolders& Folders() override { return Folders_; }
    platform::SystemLog& Log() override { return Log_; }
    platform::Clock& Time() override { return Clock; }
    platform::Desktop& Shell() override { return Desktop; }
    platform::Dialogs& Dialog() override { return Dialogs; }
    platform::FileLocks& Locks() override { return FileLocks; }

    FakeApplication Application;
    FakeHttpClient HttpClient;
    FakeProcesses Processes;
    FakeFolders Folders_;
    RecordingLog Log_;
    FakeClock Clock;
    FakeDesktop Desktop;
    FakeDialogs Dialogs;
    FakeFileLocks FileLocks;

    // The last window and viewer created (owned by the view that asked for them).
    FakeWindow* LastWindow = nullptr;
    FakeHtmlViewer* LastViewer = nullptr;
};

} // namespace VelmoraBundle::fake
