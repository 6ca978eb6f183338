#pragma once
// The host view: a desktop window that runs one child application (or shows one remote web
// application) in an HTML viewer. An application subclasses it for its main window.
//
// The view's members are implemented across the subsystem folders, one file per concern:
//   view/     construction, window events, closing, loader, navigation, heartbeat
//   bridge/   JavaScript requests, dispatch, outbound messages, dialogs, window commands
//   storage/  path placeholders, file read/save, directory listing, settings store, database
//   child/    configuration, launch/stop, system data, install/update, self-update
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Json.h"
#include "platform/Platform.h"
#include "storage/FileWorker.h"
#include "storage/LocalFiles.h"
#include "storage/LocalPath.h"
#include "storage/SettingValue.h"
#include "totp/TOTP.h"
#include "view/Project.h"

namespace VelmoraBundle {

// The file in the data folder whose lock the running host holds.
inline constexpr const char* DataFolderLockName = "host.lock";

class SettingsDatabase;
class Installer;
struct ReleaseStatement;
class SettingsStore;
class ChildProcess;

class View : protected platform::WindowEvents, protected platform::HtmlViewerEvents {
public:
    enum class LoadStates : int {
        Initializing = 0,
        Updating = 1,
        Copying = 2,
        Launching = 3,
        BuildingView = 4,
        Complete = 5,
    };

    // Builds the view on the platform; the window stays hidden. Raises "Failed to locate
    // resource directory." when the platform has no resources folder.
    explicit View(platform::Platform& platform);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The platform opens the window: raises Opening, then starts loading. Called once.
    void Open();

    // Closes the window through the whole closing protocol; the subclass may refuse.
    virtual void Quit();
    // The host was told to end (a termination signal, a logout): the closing protocol runs as for
    // a window close, except that the subclass is not asked (CancelClosing); it sees Closing.
    void Terminate();
    // Ends the host with this exit status. Every way the host ends comes through here (Closing,
    // "internal_quit", a lost heartbeat, an unhandled failure, a signal): the loader is told to
    // stop, the heartbeat stops, the child's process group gets SIGTERM and, after a grace period,
    // SIGKILL, the loader is joined, and the platform's quit is asked for. Runs its steps once;
    // later calls only ask for the quit. Call it on the user-interface thread.
    void ShutDown(int status);
    // Posts a bridge message to the child application (see view/ViewOutbound.cpp). The replies of
    // file messages are sent from the file worker's thread. With a child that takes a file's
    // content as bytes, the replies of file reads go to it that way instead (sendBytesReply),
    // not through this.
    virtual void SendMessage(const std::string& name, const Json& data);
    virtual SettingValue SettingRead(const std::string& name, const SettingValue& defaultValue);
    virtual void SettingWrite(const std::string& name, const SettingValue& value);

    VelmoraBundle::Project& Project() { return mProject; }
    const VelmoraBundle::Project& Project() const { return mProject; }
    bool HeartbeatEnabled() const { return mHeartbeatEnabled; }
    void HeartbeatEnabled(bool enabled);
    LoadStates LoadingState() const { return mState; }
    double LoadingStateValue() const { return mStateValue; }
    const std::string& LastHashtag() const { return mLastHashtag; }

    // What this start was given to open (URLs of the project's schemes and file paths, as on its
    // command line); set before Open. Anything else among them is refused with a log line.
    std::vector<std::string> OpenedWith;

    platform::Window& Window() { return *window; }
    platform::Platform& Platform() { return platform; }

protected:
    // Events for the subclass, raised on the user-interface thread.
    virtual bool CancelClosing(bool /*appQuitting*/) { return false; }
    virtual void Closing() {}
    virtual void HashtagChanged(const std::string& /*fragment*/) {}
    // A subclass that handles HeartbeatFailed says so here; without it a failed check quits.
    virtual bool HeartbeatFailedImplemented() const { return false; }
    virtual bool HeartbeatFailed(std::int64_t /*seconds*/) { return false; }
    virtual void LinkPressed(const std::string& /*url*/) {}
    virtual void LoadStatusChanged() {}
    virtual void MessageReceived(const std::string& /*name*/, const Json& /*parameters*/) {}
    // The application was given URLs of its schemes or files to open, by its start or by a later
    // start of the same bundle identifier. The page hears of them too ("internal_opened"), once it
    // has announced its session.
    virtual void Opened(const std::vector<std::string>& /*urls*/, const std::vector<std::string>& /*paths*/) {
    }
    virtual void Opening() {}
    // The page's process ended (a crash, a kill, its memory limit). reloading: the view loads the
    // page again by itself; false for a second end within a minute, when the viewer shows the
    // host's page with "Reload" instead.
    virtual void PageProcessEnded(const std::string& /*reason*/, bool /*reloading*/) {}
    virtual void PositionViewer(platform::HtmlViewer& /*viewer*/) {}
    virtual void Ready() {}
    // The newly installed child application (failedVersion) exited or did not answer at its
    // launch, reason says which; the version before it (restoredVersion) was put back and is
    // launched instead. Raised before Ready.
    // While the window is open (Project().UpdateCheckHours): a newer child downloads in the
    // background, percent of it is in; the loading state does not change.
    virtual void UpdateProgress(double /*percent*/) {}
    // That newer child (version) is downloaded and checked; the next start installs it.
    virtual void UpdateReady(std::int64_t /*version*/) {}
    virtual void UpdateRolledBack(std::int64_t /*failedVersion*/, std::int64_t /*restoredVersion*/,
                                  const std::string& /*reason*/) {}
    virtual void Resized() {}
    virtual void Resizing() {}

    // Window events handled by the view itself.
    void onWindowMoved() override;
    void onWindowResized() override;
    void onWindowResizing() override;
    bool onWindowCancelClosing(bool appQuitting) override;
    void onWindowClosing() override;
    // The steps of ShutDown without the platform's quit; the destructor's last resort.
    void shutDownParts();
    // The window was resized (live or at the end): saves the size when it should.
    void onWindowSized();

    // Loader (view/Loader.cpp).
    void onLoaderRun();
    void onLoaderMessage(const std::vector<Json>& updates);
    // Posts a loader update from the loader thread; yields to other threads.
    void loaderPost(const Json& update);
    void loaderYield();
    // What the viewer is made with, from the loader's properties: read on the loader thread (the
    // key pin still unknown) or after the loader's final update.
    platform::HtmlViewerOptions viewerOptions(const std::string& localURL, const std::string& keyPin) const;
    // Makes the viewer ahead of the page, its web process started, for the child at url.
    void onWarmViewer(const std::string& url);
    // From the loader thread once the child's URL is known: the user-interface thread makes the
    // viewer, hidden, and starts its engine while the child starts.
    void loaderWarmViewer();

    // Navigation (view/Navigation.cpp).
    bool onViewerCancelLoad(platform::HtmlViewer& viewer, const std::string& url) override;
    void onViewerDocumentComplete(platform::HtmlViewer& viewer, const std::string& url) override;
    void onViewerTitleChanged(platform::HtmlViewer& viewer, const std::string& title) override;
    // The page's process ended: reloads the page, or after a second end within a minute shows
    // the viewer's page with "Reload" (view/PageRecovery.cpp).
    void onViewerProcessEnded(platform::HtmlViewer& viewer, const std::string& reason) override;
    // Takes what a start was given to open: raises Opened and sends it to the page, or keeps it
    // until the page has announced its session (view/OpenWith.cpp).
    void applicationOpen(const std::vector<std::string>& arguments);
    void openedDeliver();
    // Tells the page the paths of files dropped onto it (view/OpenWith.cpp).
    void onViewerFilesDropped(platform::HtmlViewer& viewer, const std::vector<std::string>& paths) override;
    // Zooms the page a step and keeps the level for the next start (view/Zoom.cpp).
    void onViewerZoom(platform::HtmlViewer& viewer, int direction) override;
    // The kept zoom, given to a new viewer.
    void zoomRestore(platform::HtmlViewer& viewer);

    // Heartbeat (view/Heartbeat.cpp).
    void onHeartbeat();

    // Bridge (bridge/).
    std::string onViewerJavaScriptRequest(platform::HtmlViewer& viewer, const platform::RequestSender& sender,
                                          const std::string& method,
                                          const std::vector<std::string>& parameters) override;
    void handleEvent(const std::string& name, Json parameters);
    [[noreturn]] void raiseException(const std::string& message);
    void receivedMessageDialog(const Json& parameters);
    void receivedFileSelect(const Json& parameters);
    void receivedFileSaveDialog(const Json& parameters);
    void receivedFolderSelect(const Json& parameters);
    void receivedWindowMessage(const std::string& command);

    // Local files and storage (storage/).
    std::optional<std::filesystem::path> parseLocalPath(const std::string& path);
    LocalPathDefinitions localPathDefinitions();
    void receivedFileRead(const std::string& path);
    void receivedFileSave(const Json& parameters);
    void receivedDirectoryListing(const std::string& path);
    // The local files component with the placeholder table as it stands now.
    LocalFiles localFiles();
    // Queues file work whose result is sent as the reply `name` from the file worker.
    void fileWork(const std::string& name, std::function<Json(const LocalFiles&)> work);
    // Whether a read's reply goes to the child with its content as bytes: a local child that said so.
    bool applicationTakesBytesNow() const;
    // Queues a read whose reply carries the content as bytes when the child takes them.
    void fileReadWork(const std::string& path);
    // Queues work that sends the reply `name` itself, from the file worker.
    void fileTask(const std::string& name, std::function<void(const LocalFiles&)> task);
    // Posts a read's reply with the content as the raw body; as SendMessage does with its Base64
    // when it failed or its envelope is too long for the header.
    void sendBytesReply(const std::string& name, LocalFiles::FileBytes read);
    // The headers every post to the child carries, on a new connection.
    std::unique_ptr<platform::HttpConnection> applicationConnection();
    // Sends the prepared post, dropping a network failure.
    void applicationPost(platform::HttpConnection& connection);
    void databaseConnect();
    // Takes the data folder's lock (making the folder when missing) for as long as the view
    // lives. False when another host holds it; true also where there is no folder to lock, for
    // the loader to report.
    bool dataFolderClaim();
    // The settings database, forming dataPath on first use; null when the application was told
    // to quit (there is no per-user application-data folder).
    SettingsDatabase* databaseComponent();

    // Child application (child/).
    void applicationLoadConfig();
    std::int64_t generatePortNumber();
    void applicationLaunch();
    // Starts the child on new ports and waits for its first answer; returns whether it
    // answered, and otherwise sets failure to why not.
    bool applicationStart(std::string& failure);
    // Puts the version before the installed child back when one is kept, after stopping the
    // child that failed; returns whether it did.
    bool applicationRollBack(const std::string& failure);
    std::int64_t applicationLaunchProcess(const std::filesystem::path& executable,
                                          const std::string& arguments);
    void applicationKill();
    // Sets up a connection to the child application: over HTTPS it accepts only the public key
    // that the child showed when it first answered (its certificate is its own, nobody vouches
    // for it). Over HTTP, or before the child answered, it changes nothing.
    void applicationTrust(platform::HttpConnection& connection) const;
    // Adds the launch's secret (ChildProcess::SecretHeader) to a post for the local child this
    // host started; a remote application and a child under a debugger get none.
    void applicationSign(platform::HttpConnection& connection) const;
    std::string getSystemData();
    std::string getUserAgent();
    void applicationCopyIfNeeded();
    void applicationUpdateIfNeeded();
    // The publisher's release statement for an update download, checked against the project's
    // public key before anything is downloaded; raises SignatureError when it is missing or not
    // signed by that key.
    virtual ReleaseStatement applicationReleaseStatement(Installer& installer,
                                                         const std::string& downloadURL);
    // The installer component for the project and the data folder, its waits posting the
    // download's progress as loader updates.
    Installer applicationInstaller();
    void selfUpdateIfNeeded();
    // The update checks while the window is open (view/ViewUpdateCheck.cpp): the timer starts
    // after loading, each tick starts a check on a thread of its own unless one still runs.
    void updateCheckStart();
    void onUpdateCheck();
    void updateCheckRun();
    // Runs on the user-interface thread while the view is there.
    void updateCheckPost(std::function<void(View&)> action);

    platform::Platform& platform;
    std::unique_ptr<platform::Window> window;

    // Written by the loader thread, read by the user-interface thread only after the loader's
    // final update (the posting queue's lock publishes them).
    std::optional<Json> appConfig;
    std::optional<std::filesystem::path> binaryFile;
    std::optional<std::filesystem::path> dataPath;
    std::int64_t port = 0;
    std::int64_t portSecure = 0;
    // Read by the closing protocol at any moment, also while the loader still runs.
    std::atomic<std::int64_t> processId{0};
    // For a remote application set in Open, before the loader starts (the closing protocol may
    // read it while loading); for a local child written by the loader and read after its final
    // update.
    std::string URL;
    // The pin of the public key of the child's HTTPS server, learned from its first answer.
    std::string applicationPublicKeyPin;
    // The secret of the child's launch, drawn before it starts; empty when the host started none.
    std::string applicationSecret;
    // The child's first answer said it takes a file's content as a reply's raw body. Written by
    // the loader, read by the file worker.
    std::atomic<bool> applicationTakesBytes{false};
    // Also read by the closing protocol while the loader may still write it.
    std::atomic<bool> isRemote{false};

    // The data folder and the settings database (dbSettings) in it.
    std::unique_ptr<SettingsStore> settingsStore;
    // While held, no other host of this bundle identifier uses the data folder.
    std::unique_ptr<platform::FileLock> dataFolderLock;
    // Starts, waits for and stops the child application's process.
    std::unique_ptr<ChildProcess> childProcess;

    std::int64_t heartbeatFailure = 0;
    // What the last failed check got (a status or a network failure), for a subclass that says so.
    std::string heartbeatFailureReason;
    bool isClosing = false;
    bool isOpening = true;
    std::thread loader;
    // ShutDown ran its steps.
    bool isShutDown = false;
    // Set when the view closes or goes away: the loader stops at its next yield.
    std::atomic<bool> loaderCancelled{false};
    // Loader updates on their way to the user-interface thread. The posted deliveries share it,
    // so that one arriving after the view is gone finds no owner and does nothing.
    struct LoaderQueue {
        std::mutex mutex;
        std::vector<Json> pending;
        bool scheduled = false;
        View* owner = nullptr;
    };
    std::shared_ptr<LoaderQueue> loaderQueue = std::make_shared<LoaderQueue>();
    bool mHeartbeatEnabled = true;
    VelmoraBundle::Project mProject;
    LoadStates mState = LoadStates::Initializing;
    double mStateValue = 0;
    std::string mLastHashtag;
    // When the page's process last ended, so that a second end soon after is not reloaded again.
    std::optional<std::chrono::system_clock::time_point> pageProcessEndedAt;
    double zoomLevel = 1.0;
    // What was opened before the page announced its session, in order.
    std::vector<Json> openedPending;
    int quitStatus = 0;
    std::filesystem::path resourceFolder;
    std::string sessionId;
    // Guards sessionId, which the file worker reads when it sends a reply.
    std::mutex sessionMutex;
    // The "id" of the bridge message being handled (null when it had none); its replies echo it.
    Json requestId;
    // On the file worker's thread, the id of the request whose reply is being sent.
    static thread_local const Json* fileReplyId;
    std::unique_ptr<platform::Timer> timerHeartbeat;
    std::unique_ptr<platform::Timer> timerUpdateCheck;
    std::thread updateChecker;
    std::atomic<bool> updateChecking{false};
    // The version whose readiness was told last, so each is told once.
    std::int64_t updateReadyVersion = 0;
    TOTP totpInstance;
    std::string UserAgent;
    std::unique_ptr<platform::HtmlViewer> view;
    // The viewer made while the child starts; it becomes `view` when loading completes.
    std::unique_ptr<platform::HtmlViewer> warmViewer;
    std::string warmViewerURL; // the child's URL the warm viewer was made for
    // Reads, saves and listings for the page; stopped first when the view goes.
    FileWorker fileWorker;
};

} // namespace VelmoraBundle
