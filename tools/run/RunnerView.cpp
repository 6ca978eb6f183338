/*
 * A host view set up from the command line that reports what happens to it as JSON lines. Opening
 * copies the parsed options into the project settings; the other overrides hand their arguments to
 * emit, which writes a line only when events were asked for. Two overrides also answer the host:
 * CancelClosing and HeartbeatFailed return a decision, whether or not events are on.
 */
#include "RunnerView.h"

#include <cmath>

namespace VelmoraBundle::run {

// Streams cannot be copied, so the view refers to the caller's two streams, and both must outlive
// it.
RunnerView::RunnerView(platform::Platform& platform, RunnerOptions options, std::ostream& output,
                       std::ostream& errors)
    : View(platform), options(std::move(options)), output(output), errors(errors) {}

void RunnerView::emit(const std::string& event, Json members) {
    if (!options.Events) {
        return;
    }
    // For example, UpdateReady with version 7 gives {"event":"UpdateReady","version":7}. A member
    // that is itself called "event" would overwrite the event's name. The replace handler swaps
    // invalid UTF-8 for U+FFFD, where dump would otherwise throw on text from a page.
    Json line = Json::object();
    line["event"] = event;
    for (auto& [name, value] : members.items()) {
        line[name] = value;
    }
    // One line each, at once: a test reads them while the host runs.
    output << line.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
}

// Optional settings are copied only when given, so the project's own defaults survive. The plain
// switches are always copied, so leaving one out sets it to false. The event comes last and thus
// tells a reader that the settings are in place.
void RunnerView::Opening() {
    auto& project = Project();
    project.BundleID = options.BundleID;
    if (options.ApplicationURL) {
        project.ApplicationURL = *options.ApplicationURL;
    }
    if (options.ExecutableName) {
        project.ExecutableName = *options.ExecutableName;
    }
    if (options.UpdateURL) {
        project.UpdateURL = *options.UpdateURL;
    }
    if (options.UpdatePublicKey) {
        project.UpdatePublicKey = *options.UpdatePublicKey;
    }
    if (options.StatementDeadlineSeconds) {
        project.UpdateTimeLimits.Statement = std::chrono::seconds(*options.StatementDeadlineSeconds);
    }
    if (options.DownloadDeadlineSeconds) {
        project.UpdateTimeLimits.Download = std::chrono::seconds(*options.DownloadDeadlineSeconds);
    }
    if (options.UpdateCheckHours) {
        project.UpdateCheckHours = *options.UpdateCheckHours;
    }
    if (options.LaunchWaitSeconds) {
        project.LaunchWaitSeconds = *options.LaunchWaitSeconds;
    }
    project.Secure = options.Secure;
    project.ChildIsDebugging = options.ChildIsDebugging;
    if (options.RememberPosition) {
        project.RememberPosition = *options.RememberPosition;
    }
    project.RememberSize = options.RememberSize;
    project.DeveloperTools = options.Inspector;
    project.URLSchemes = options.Schemes;
    OpenedWith = options.Open;
    emit("Opening");
}

// Returns false in both cases, so the runner never holds up a close.
bool RunnerView::CancelClosing(bool appQuitting) {
    emit("CancelClosing", {{"appQuitting", appQuitting}});
    return false;
}

void RunnerView::Closing() {
    emit("Closing");
}

void RunnerView::HashtagChanged(const std::string& fragment) {
    emit("HashtagChanged", {{"fragment", fragment}});
}

// True keeps the window open and false lets the host quit. The event is written before the
// decision, so it appears either way. The explanation goes to the error stream, with or without
// --events, and so stays out of the JSON lines.
bool RunnerView::HeartbeatFailed(std::int64_t seconds) {
    emit("HeartbeatFailed", {{"seconds", seconds}});
    if (options.KeepOnHeartbeatFailure) {
        return true;
    }
    // The heartbeat wants status 200 exactly; a server that answers HEAD otherwise (404 from a
    // server without HEAD routes, say) is taken for gone.
    errors << "velmorabundle-run: quitting: the application stopped answering the heartbeat ("
           << heartbeatFailureReason << "; it must answer 200). Run with --keep-on-heartbeat-failure "
           << "to keep the window open." << std::endl;
    return false;
}

void RunnerView::LinkPressed(const std::string& url) {
    emit("LinkPressed", {{"url", url}});
}

void RunnerView::LoadStatusChanged() {
    const double value = LoadingStateValue();
    Json members = {{"state", static_cast<int>(LoadingState())}};
    // Whole values are written as integers, so 3.0 appears as 3 and 0.5 stays as it is. Below 1e15
    // the cast fits an int64 and is exact. NaN fails the first test and infinity the second, so
    // neither reaches the cast.
    if (std::trunc(value) == value && std::abs(value) < 1e15) {
        members["value"] = static_cast<std::int64_t>(value);
    } else {
        members["value"] = value;
    }
    emit("LoadStatusChanged", std::move(members));
}

void RunnerView::MessageReceived(const std::string& name, const Json& parameters) {
    emit("MessageReceived", {{"name", name}, {"parameters", parameters}});
}

void RunnerView::Opened(const std::vector<std::string>& urls, const std::vector<std::string>& paths) {
    emit("Opened", {{"urls", urls}, {"paths", paths}});
}

void RunnerView::PageProcessEnded(const std::string& reason, bool reloading) {
    emit("PageProcessEnded", {{"reason", reason}, {"reloading", reloading}});
}

void RunnerView::PositionViewer(platform::HtmlViewer& viewer) {
    emit("PositionViewer", {{"left", viewer.Left()},
                            {"top", viewer.Top()},
                            {"width", viewer.Width()},
                            {"height", viewer.Height()}});
}

void RunnerView::Ready() {
    emit("Ready");
}

// Unlike the load value, this stays a floating-point number: 50 is written as 50.0.
void RunnerView::UpdateProgress(double percent) {
    emit("UpdateProgress", {{"percent", percent}});
}

void RunnerView::UpdateReady(std::int64_t version) {
    emit("UpdateReady", {{"version", version}});
}

void RunnerView::UpdateRolledBack(std::int64_t failedVersion, std::int64_t restoredVersion,
                                  const std::string& reason) {
    // "version" is the one now in use, as in UpdateReady: when 8 fails and 7 comes back,
    // failedVersion is 8 and version is 7.
    emit("UpdateRolledBack",
         {{"failedVersion", failedVersion}, {"version", restoredVersion}, {"reason", reason}});
}

// Reports the window's size; the viewer's own size is in PositionViewer.
void RunnerView::Resized() {
    emit("Resized", {{"width", Window().Width()}, {"height", Window().Height()}});
}

void RunnerView::Resizing() {
    emit("Resizing", {{"width", Window().Width()}, {"height", Window().Height()}});
}

} // namespace VelmoraBundle::run
