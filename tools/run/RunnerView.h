#pragma once
// A plain host view: the project settings come from the command line, and with --events every
// event raised to the subclass is written to standard output as one JSON object per line.
#include <ostream>

#include "RunnerOptions.h"
#include "view/View.h"

namespace VelmoraBundle::run {

class RunnerView final : public View {
public:
    // output: the event lines; errors: what the runner says when it gives up.
    RunnerView(platform::Platform& platform, RunnerOptions options, std::ostream& output,
               std::ostream& errors);

protected:
    bool CancelClosing(bool appQuitting) override;
    void Closing() override;
    void HashtagChanged(const std::string& fragment) override;
    // Always handled: without --keep-on-heartbeat-failure the runner says why it quits.
    bool HeartbeatFailedImplemented() const override { return true; }
    bool HeartbeatFailed(std::int64_t seconds) override;
    void LinkPressed(const std::string& url) override;
    void LoadStatusChanged() override;
    void MessageReceived(const std::string& name, const Json& parameters) override;
    void Opened(const std::vector<std::string>& urls, const std::vector<std::string>& paths) override;
    void Opening() override;
    void PageProcessEnded(const std::string& reason, bool reloading) override;
    void PositionViewer(platform::HtmlViewer& viewer) override;
    void Ready() override;
    void UpdateProgress(double percent) override;
    void UpdateReady(std::int64_t version) override;
    void UpdateRolledBack(std::int64_t failedVersion, std::int64_t restoredVersion,
                          const std::string& reason) override;
    void Resized() override;
    void Resizing() override;

private:
    void emit(const std::string& event, Json members = Json::object());

    RunnerOptions options;
    std::ostream& output;
    std::ostream& errors;
};

} // namespace VelmoraBundle::run
