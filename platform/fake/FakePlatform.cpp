/*
 * Doubles for the application loop, windows, the HTML viewer, HTTP, processes, the log, the clock,
 * the desktop, dialogs and file locks. Calls from the code under test are recorded, and answers
 * come from scripted queues or settings, with a fixed default when a queue is empty. In the other
 * direction, methods such as UserResize or Navigate change the state and raise the matching event.
 * The loop runs posted actions but fires no timers itself; a test does that through Fire. The
 * action queue, the HTTP request list, the log and the clock are guarded by mutexes, while
 * processes, dialogs and file locks take none.
 */
#include "platform/fake/FakePlatform.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <thread>
#include <utility>

#include "platform/Errors.h"
#include "platform/Guard.h"

namespace VelmoraBundle::fake {

namespace {

// A timer that takes itself off its application's list when it goes away.
class ListedTimer final : public platform::Timer {
public:
    ListedTimer(std::vector<FakeTimer*>& list, int period, std::function<void()> action)
        : list(list), timer(period, std::move(action)) {
        list.push_back(&timer);
    }
    ~ListedTimer() override {
        // The entry becomes null instead of being removed, so the other timers keep their
        // positions in the list. Whoever walks the list must expect null entries.
        std::replace(list.begin(), list.end(), &timer, static_cast<FakeTimer*>(nullptr));
    }
    void SetRepeating(bool repeating) override { timer.SetRepeating(repeating); }
    bool Repeating() const override { return timer.Repeating(); }

private:
    std::vector<FakeTimer*>& list;
    FakeTimer timer;
};

} // namespace

// Neither the period nor the repeating flag is consulted here: each call hands the action over
// once.
void FakeTimer::Fire() {
    platform::RunGuarded(action);
}

int FakeApplication::Run() {
    // The hour is a limit for a loop that nobody quits; Run then returns 0, the same as after
    // Quit(0). If Quit came before Run, the actions already waiting still run once.
    RunUntil([this] { return QuitStatus.has_value(); }, std::chrono::hours(1));
    return QuitStatus.value_or(0);
}

void FakeApplication::Quit(int status) {
    ++QuitCount;
    // The first status wins: Quit(3) followed by Quit(5) leaves 3, with a QuitCount of 2.
    if (!QuitStatus) {
        QuitStatus = status;
    }
}

void FakeApplication::Post(std::function<void()> action) {
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(action));
    }
    // Notifies after the lock is released, so the woken thread does not have to wait for the mutex
    // at once.
    posted.notify_all();
}

std::unique_ptr<platform::Timer> FakeApplication::CreateTimer(int periodMilliseconds,
                                                              std::function<void()> action) {
    return std::make_unique<ListedTimer>(Timers, periodMilliseconds, std::move(action));
}

void FakeApplication::MessageBox(const std::string& message) {
    MessageBoxes.push_back(message);
}

// Takes the whole queue under the lock and runs it without, so an action may call Post itself.
// What it posts goes into the emptied queue and waits for the next call; the result counts this
// batch only.
int FakeApplication::RunPending() {
    std::deque<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex);
        waiting.swap(queue);
    }
    for (auto& action : waiting) {
        platform::RunGuarded(action);
    }
    return static_cast<int>(waiting.size());
}

// The order is actions, condition, deadline, so even a timeout of zero runs one batch and tests
// the condition once. The deadline uses the real steady clock, not FakeClock, and a slow action
// can overrun it because it is checked only between batches.
bool FakeApplication::RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        RunPending();
        if (condition()) {
            return true;
        }
        std::unique_lock lock(mutex);
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // The condition may come true without a Post, for example through another thread, so the
        // wait is cut into 5 ms steps. Testing the queue under the lock catches an action posted
        // since RunPending.
        posted.wait_for(lock, std::chrono::milliseconds(5), [this] { return !queue.empty(); });
    }
}

// The parent is ignored.
void FakeWindow::Show(platform::Window*) {
    visible = true;
    ++ShowCount;
}

void FakeWindow::Close() {
    // Counts refused and repeated requests too, not only the one that closes the window.
    ++CloseRequests;
    if (Closed) {
        return;
    }
    // The events object may refuse first, and only then hears of the closing. Closed is set last,
    // so the onWindowClosing handler still finds the window open. With no events object the window
    // simply closes.
    if (events && events->onWindowCancelClosing(false)) {
        return;
    }
    if (events) {
        events->onWindowClosing();
    }
    Closed = true;
    visible = false;
}

// Raises no event; a test that wants one uses UserMove.
void FakeWindow::SetPosition(int left, int top) {
    this->left = left;
    this->top = top;
}

void FakeWindow::SetSize(int width, int height) {
    this->width = width;
    this->height = height;
}

void FakeWindow::UserMove(int left, int top) {
    SetPosition(left, top);
    if (events) {
        events->onWindowMoved();
    }
}

void FakeWindow::UserResize(int width, int height, bool live) {
    // The size changes before the event, so a handler that asks for it gets the new one. A live
    // resize reports onWindowResizing, and the final step, with live false, reports
    // onWindowResized.
    SetSize(width, height);
    if (events) {
        live ? events->onWindowResizing() : events->onWindowResized();
    }
}

void FakeHtmlViewer::SetLocks(bool left, bool top, bool right, bool bottom) {
    Locks[0] = left;
    Locks[1] = top;
    Locks[2] = right;
    Locks[3] = bottom;
}

void FakeHtmlViewer::SetBounds(int left, int top, int width, int height) {
    this->left = left;
    this->top = top;
    this->width = width;
    this->height = height;
}

// Only records the request. The current URL changes in Navigate or CompleteDocument, which the
// test calls to play the page's part.
void FakeHtmlViewer::LoadURL(const std::string& url) {
    LoadedURLs.push_back(url);
}

// Returns true when the load was cancelled, and the current URL then stays as it was. An accepted
// load does not raise the document event; CompleteDocument does.
bool FakeHtmlViewer::Navigate(const std::string& url) {
    const bool cancelled = events && events->onViewerCancelLoad(*this, url);
    if (!cancelled) {
        currentURL = url;
    }
    return cancelled;
}

void FakeHtmlViewer::CompleteDocument(const std::string& url) {
    currentURL = url;
    if (events) {
        events->onViewerDocumentComplete(*this, url);
    }
}

void FakeHtmlViewer::ChangeTitle(const std::string& title) {
    if (events) {
        events->onViewerTitleChanged(*this, title);
    }
}

void FakeHtmlViewer::DropFiles(const std::vector<std::string>& paths) {
    if (events) {
        events->onViewerFilesDropped(*this, paths);
    }
}

void FakeHtmlViewer::Zoom(int direction) {
    if (events) {
        events->onViewerZoom(*this, direction);
    }
}

void FakeHtmlViewer::EndProcess(const std::string& reason) {
    if (events) {
        events->onViewerProcessEnded(*this, reason);
    }
}

// Sends the request as coming from the page now shown, whose URL is the last one accepted or
// completed.
std::string FakeHtmlViewer::Request(const std::string& method, const std::vector<std::string>& parameters) {
    return RequestFrom({true, true, currentURL}, method, parameters);
}

std::string FakeHtmlViewer::RequestFrom(const platform::RequestSender& sender, const std::string& method,
                                        const std::vector<std::string>& parameters) {
    // Without an events object the answer is an empty string.
    return events ? events->onViewerJavaScriptRequest(*this, sender, method, parameters) : std::string();
}

namespace {

// Setters fill one request object that is copied into the client's list at each exchange. Headers
// and content stay in it, so a second exchange on the same connection sends them again. The client
// is held by reference and must outlive the connection.
class FakeConnection final : public platform::HttpConnection {
public:
    explicit FakeConnection(FakeHttpClient& client) : client(client) {}
    void SetRequestHeader(const std::string& name, const std::string& value) override {
        request.Headers[name] = value;
    }
    void SetRequestContent(std::string content, const std::string& mimeType) override {
        request.Content = std::move(content);
        request.MimeType = mimeType;
    }
    // Read in pieces of changing sizes, some of a byte or two, as a network client might ask.
    void SetStreamedRequestContent(std::uint64_t size, const ContentReader& reader,
                                   const std::string& mimeType) override {
        std::size_t piece = 0;
        HttpConnection::SetStreamedRequestContent(
            size,
            [&reader, &piece](char* buffer, std::size_t room) {
                // The pieces grow 1, 2, 3 and so on to 4099, then start at 1 again; the room in
                // the buffer still caps each one. The counter and the reader are captured by
                // reference, so the base class must finish reading within this call.
                piece = piece % 4099 + 1;
                return reader(buffer, std::min(room, piece));
            },
            mimeType);
    }
    void SetCertificateValidation(bool validate) override { request.CertificateValidation = validate; }
    void SetPinnedPublicKey(const std::string& pin) override { request.PinnedPublicKey = pin; }
    std::string PeerPublicKeyPin() const override { return peerPin; }

    std::string Send(const std::string& method, const std::string& url, int timeoutSeconds) override {
        const FakeResponse response = exchange(method, url, timeoutSeconds, false);
        // Only a network error throws. An HTTP error status returns its body as usual and is seen
        // through HTTPStatusCode.
        if (response.NetworkError) {
            throw NetworkError("Could not connect to " + url);
        }
        return response.Body;
    }

    // The exchange is already over when this returns: the responder runs on the calling thread,
    // and of its answer only the status is kept.
    void SendAsync(const std::string& method, const std::string& url, int timeoutSeconds) override {
        exchange(method, url, timeoutSeconds, true);
    }

    // Events are raised before this returns. The outcome is either Failed or, after two progress
    // reports, FileReceived, each only if its handler is set. An HTTP error status is not a
    // failure here: its body is written and the status passed on.
    void Download(const std::string& method, const std::string& url, const std::filesystem::path& destination,
                  int timeoutSeconds, DownloadEvents events) override {
        request.Destination = destination;
        request.MaximumBytes = events.MaximumBytes;
        request.Deadline = events.Deadline;
        if (events.ResumeFrom > 0) {
            // Resuming from 500 sends "bytes=500-", which asks for everything from that offset to
            // the end.
            request.Headers["Range"] = "bytes=" + std::to_string(events.ResumeFrom) + "-";
        }
        const FakeResponse response = exchange(method, url, timeoutSeconds, true);
        if (response.NetworkError) {
            if (events.Failed) {
                events.Failed("Could not connect to " + url);
            }
            return;
        }
        // A body of exactly the maximum passes. The check comes before the file is opened, so a
        // refused download leaves an existing file untouched.
        if (events.MaximumBytes && static_cast<std::int64_t>(response.Body.size()) > *events.MaximumBytes) {
            if (events.Failed) {
                events.Failed("The download is larger than " + std::to_string(*events.MaximumBytes) +
                              " bytes");
            }
            return;
        }
        {
            // A partial answer continues a resumed file; any other replaces it.
            const bool appending = events.ResumeFrom > 0 && response.Status == 206;
            std::ofstream file(destination, std::ios::binary | (appending ? std::ios::app : std::ios::trunc));
            file << response.Body;
        }
        const auto total = static_cast<std::int64_t>(response.Body.size());
        if (events.ReceivingProgressed) {
            // A body of 7 bytes reports 3 of 7, then 7 of 7; an empty one reports 0 of 0 twice.
            events.ReceivingProgressed(total / 2, total);
            events.ReceivingProgressed(total, total);
        }
        if (events.FileReceived) {
            events.FileReceived(response.Status);
        }
    }

    int HTTPStatusCode() const override { return status; }

private:
    FakeResponse exchange(const std::string& method, const std::string& url, int timeoutSeconds, bool async) {
        request.Method = method;
        request.URL = url;
        request.TimeoutSeconds = timeoutSeconds;
        request.Async = async;
        // Recorded before the responder runs, so the responder already finds this request in
        // Requests(). The client's lock is free again by then, which lets it make that call.
        client.Record(request);
        FakeResponse response = client.Responder ? client.Responder(request) : FakeResponse{};
        status = response.NetworkError ? 0 : response.Status;
        // Only Send updates the peer's pin; SendAsync and Download leave the earlier value.
        if (!async) {
            peerPin = response.NetworkError ? std::string() : response.PeerPublicKeyPin;
        }
        return response;
    }

    FakeHttpClient& client;
    FakeRequest request;
    int status = 0;
    std::string peerPin;
};

} // namespace

std::unique_ptr<platform::HttpConnection> FakeHttpClient::CreateConnection() {
    return std::make_unique<FakeConnection>(*this);
}

// Returns a copy, so the caller can go through it while other threads add requests.
std::vector<FakeRequest> FakeHttpClient::Requests() const {
    std::lock_guard lock(mutex);
    return requests;
}

void FakeHttpClient::Record(const FakeRequest& request) {
    std::lock_guard lock(mutex);
    requests.push_back(request);
}

void FakeHttpClient::Clear() {
    std::lock_guard lock(mutex);
    requests.clear();
}

std::int64_t FakeProcesses::Start(const std::filesystem::path& executable,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& environment) {
    StartedProcesses.push_back({executable, arguments, environment});
    // Scripted ids are used up first. After that Start returns NextProcessId without advancing it,
    // so a test that needs distinct ids must script them.
    if (!ProcessIds.empty()) {
        const std::int64_t id = ProcessIds.front();
        ProcessIds.pop_front();
        return id;
    }
    return NextProcessId;
}

bool FakeProcesses::Stop(std::int64_t processId) {
    // The attempt is recorded even when StopSucceeds makes it fail.
    Stopped.push_back(processId);
    return StopSucceeds;
}

std::int64_t FakeProcesses::RandomInteger(std::int64_t low, std::int64_t high) {
    // Scripted values are returned as they are, without a check against the range. Otherwise both
    // ends are included, and low must not be greater than high.
    if (!RandomValues.empty()) {
        const std::int64_t value = RandomValues.front();
        RandomValues.pop_front();
        return value;
    }
    return std::uniform_int_distribution<std::int64_t>(low, high)(generator);
}

void RecordingLog::Critical(const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
}

void RecordingLog::Identify(const std::string& identifier) {
    std::lock_guard lock(mutex);
    this->identifier = identifier;
}

std::string RecordingLog::Identifier() const {
    std::lock_guard lock(mutex);
    return identifier;
}

std::vector<std::string> RecordingLog::Lines() const {
    std::lock_guard lock(mutex);
    return lines;
}

// Drops the lines but keeps the identifier.
void RecordingLog::Clear() {
    std::lock_guard lock(mutex);
    lines.clear();
}

std::chrono::system_clock::time_point FakeClock::Now() {
    std::lock_guard lock(mutex);
    return now;
}

// Returns without waiting: the duration is noted and the clock moves on by it, so code that sleeps
// 250 ms finds the time 250 ms later.
void FakeClock::Sleep(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex);
    sleeps.push_back(duration);
    now += duration;
}

void FakeClock::Set(std::chrono::system_clock::time_point moment) {
    std::lock_guard lock(mutex);
    now = moment;
}

// Fractions are kept as far as the system clock's unit allows: 1.5 is 1500 ms after the epoch. Set
// takes the lock.
void FakeClock::SetSeconds(double secondsSince1970) {
    Set(std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(secondsSince1970))));
}

// Moves the time as Sleep does, but leaves no entry in Sleeps.
void FakeClock::Advance(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex);
    now += duration;
}

std::vector<std::chrono::milliseconds> FakeClock::Sleeps() const {
    std::lock_guard lock(mutex);
    return sleeps;
}

// Recorded whether or not OpenSucceeds lets it succeed.
bool FakeDesktop::OpenURL(const std::string& url) {
    OpenedURLs.push_back(url);
    return OpenSucceeds;
}

bool FakeDesktop::OpenFile(const std::filesystem::path& file) {
    OpenedFiles.push_back(file);
    return OpenSucceeds;
}

std::string FakeDesktop::GuessMimeType(const std::string& file, platform::FileKind kind) {
    std::error_code error;
    // A kind of Folder is believed without looking at the disk. For Unknown the disk decides, and
    // the error code keeps a missing path from throwing; it counts as no folder.
    if (kind == platform::FileKind::Folder ||
        (kind == platform::FileKind::Unknown && std::filesystem::is_directory(file, error))) {
        return "inode/directory";
    }
    // The extension as a path's: the last dot of the name, unless the name starts with it.
    const std::size_t dot = file.find_last_of("./");
    // "a/b.tar.png" gives ".png". In "dir.txt/readme" the last match is the slash, and in "a/.txt"
    // the dot starts the name, so neither has an extension. Case matters below: ".PNG" falls
    // through to the general type.
    const bool hasExtension = dot != std::string::npos && file[dot] == '.' && dot > 0 && file[dot - 1] != '/';
    // The view is cut from a view of the parameter, not from file.substr, whose temporary string
    // would be gone after this line.
    const std::string_view extension = hasExtension ? std::string_view(file).substr(dot) : std::string_view{};
    if (extension == ".txt") {
        return "text/plain";
    }
    if (extension == ".png") {
        return "image/png";
    }
    return "application/octet-stream";
}

platform::DialogResult FakeDialogs::ShowMessageDialog(const platform::MessageDialogRequest& request,
                                                      platform::Window* parent) {
    // Requests and parents are added together, so the same index in both lists belongs to one
    // dialog.
    MessageRequests.push_back(request);
    MessageParents.push_back(parent);
    if (MessageAnswers.empty()) {
        return platform::DialogResult::None;
    }
    const auto answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return answer;
}

std::vector<std::filesystem::path>
FakeDialogs::ShowOpenFileDialog(const platform::FileDialogRequest& request) {
    // The open, save and folder dialogs share this list, which therefore shows their order among
    // one another. Each has its own queue of answers.
    FileRequests.push_back(request);
    if (OpenAnswers.empty()) {
        return {};
    }
    auto answer = OpenAnswers.front();
    OpenAnswers.pop_front();
    return answer;
}

std::optional<std::filesystem::path> FakeDialogs::ShowSaveDialog(const platform::FileDialogRequest& request) {
    // Recorded before the answer is sought, so a dismissed dialog is listed too.
    FileRequests.push_back(request);
    if (SaveAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = SaveAnswers.front();
    SaveAnswers.pop_front();
    return answer;
}

std::optional<std::filesystem::path>
FakeDialogs::ShowFolderDialog(const platform::FileDialogRequest& request) {
    FileRequests.push_back(request);
    if (FolderAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = FolderAnswers.front();
    FolderAnswers.pop_front();
    return answer;
}

FakePlatform::FakePlatform(const std::filesystem::path& root) : Folders_(root) {
    Application.Resources = root / "resources";
    Application.Executable = root / "bin";
    // Creates missing parents as well and accepts folders that already exist; a failure throws out
    // of the constructor.
    std::filesystem::create_directories(Application.Resources);
    std::filesystem::create_directories(Application.Executable);
}

std::unique_ptr<platform::Window> FakePlatform::CreateWindow() {
    auto window = std::make_unique<FakeWindow>();
    // The caller owns the window, so LastWindow is usable only as long as the caller keeps it.
    LastWindow = window.get();
    return window;
}

// The window is not used; only the options reach the viewer.
std::unique_ptr<platform::HtmlViewer> FakePlatform::CreateViewer(platform::Window&,
                                                                 const platform::HtmlViewerOptions& options) {
    auto viewer = std::make_unique<FakeHtmlViewer>(options);
    LastViewer = viewer.get();
    return viewer;
}

namespace {

// Holds a path in the shared set until it is destroyed. Sharing ownership of the set lets a lock
// outlive the FakeFileLocks that made it.
class FakeFileLock final : public platform::FileLock {
public:
    FakeFileLock(std::shared_ptr<std::set<std::filesystem::path>> held, std::filesystem::path file)
        : held(std::move(held)), file(std::move(file)) {}
    ~FakeFileLock() override { held->erase(file); }

private:
    std::shared_ptr<std::set<std::filesystem::path>> held;
    std::filesystem::path file;
};

} // namespace

// Null means that the path is already held, while a file that cannot be opened throws. Paths are
// compared as written, so two spellings of one file count as two locks.
std::unique_ptr<platform::FileLock> FakeFileLocks::TryLock(const std::filesystem::path& file) {
    if (held->count(file) != 0) {
        return nullptr;
    }
    // Append mode creates a missing file and keeps the content of an existing one. The path is
    // marked as held only after this succeeds, so a failed attempt leaves no lock behind.
    std::ofstream made(file, std::ios::app);
    if (!made) {
        throw IOError(ENOENT, "Unable to open the lock file " + file.string());
    }
    held->insert(file);
    return std::make_unique<FakeFileLock>(held, file);
}

bool FakeFileLocks::IsHeld(const std::filesystem::path& file) const {
    return held->count(file) != 0;
}

// Marks the path without making a lock object, so no destructor clears it and TryLock goes on
// returning null for it.
void FakeFileLocks::HoldElsewhere(const std::filesystem::path& file) {
    held->insert(file);
}

} // namespace VelmoraBundle::fake
