/*
 * Checks how the view notices that its child application has stopped answering. The tests call
 * onHeartbeat directly instead of waiting for a timer, and the status of the fake's reply decides
 * what follows. With a 200 the view does nothing more. With another status it keeps the second of
 * the first failure and asks the subclass, if that handles failures, whether to go on. Without
 * such a handler, or when the handler declines, the application quits with status 0. The last test
 * covers switching the timer on and off.
 */
#include <gtest/gtest.h>

#include "platform/fake/FakePlatform.h"
#include "support/ScratchFolder.h"
#include "view/View.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

// A view whose subclass may or may not handle HeartbeatFailed.
class WatchedView : public View {
public:
    // Sets the address by hand because no loading sequence runs here to provide it.
    WatchedView(platform::Platform& platform, bool handles) : View(platform), handles(handles) {
        URL = "http://127.0.0.1:4100";
    }
    using View::heartbeatFailure;
    using View::onHeartbeat;
    using View::timerHeartbeat;
    using View::UserAgent;

    bool HeartbeatFailedImplemented() const override { return handles; }
    // Receives the seconds since the first failure. The result decides what the view does next:
    // true keeps it running, false makes it quit.
    bool HeartbeatFailed(std::int64_t seconds) override {
        Reported.push_back(seconds);
        return Keep;
    }
    std::vector<std::int64_t> Reported;
    bool Keep = true;

private:
    bool handles;
};

struct Heartbeat : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};

    // Status 0 stands for a request that got no answer at all, so the failure flag of the reply is
    // set for it alone.
    void answer(int status) {
        platform.HttpClient.Responder = [status](const fake::FakeRequest&) {
            return fake::FakeResponse{status, "", status == 0};
        };
    }
};

TEST_F(Heartbeat, HealthyChildIsCheckedWithHeadAndLeftAlone) {
    WatchedView view(platform, true);
    view.onHeartbeat();
    const auto requests = platform.HttpClient.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "HEAD");
    EXPECT_EQ(requests[0].URL, "http://127.0.0.1:4100");
    EXPECT_EQ(requests[0].TimeoutSeconds, 1);
    EXPECT_TRUE(requests[0].CertificateValidation); // left at the client's default
    EXPECT_EQ(requests[0].Headers.at("User-Agent"), view.UserAgent);
    EXPECT_TRUE(view.Reported.empty());
    EXPECT_EQ(view.heartbeatFailure, 0);
    EXPECT_FALSE(platform.Application.QuitStatus);
}

TEST_F(Heartbeat, FailuresReportSecondsSinceTheFirstOne) {
    WatchedView view(platform, true);
    // The fraction is there to show that the stored time is cut to whole seconds, 1,700,000,000,
    // and not rounded up.
    platform.Clock.SetSeconds(1'700'000'000.7);
    answer(0);
    view.onHeartbeat();
    EXPECT_EQ(view.heartbeatFailure, 1'700'000'000);

    // A healthy check in between does not reset the first failure.
    platform.Clock.Advance(10s);
    // The first failure is at second 0, this healthy check at 10 and the next failure at 20. The
    // handler is told 20, not 0, because the healthy check did not clear the stored time.
    answer(200);
    view.onHeartbeat();
    platform.Clock.Advance(10s);
    answer(500);
    view.onHeartbeat();
    EXPECT_EQ(view.Reported, (std::vector<std::int64_t>{0, 20}));
    EXPECT_FALSE(platform.Application.QuitStatus);

    // The same failing answer now meets a handler that returns false, and that alone turns a
    // reported failure into a quit.
    view.Keep = false;
    view.onHeartbeat();
    EXPECT_EQ(platform.Application.QuitStatus, 0);
}

TEST_F(Heartbeat, WithoutAHandlerAnyFailedCheckQuitsWithZero) {
    // 204 is a success in HTTP but still counts as a failed check, as does a request without an
    // answer.
    for (const int status : {0, 404, 500, 204}) {
        SCOPED_TRACE(status);
        // Each round needs its own platform, because a quit status left by the round before would
        // satisfy the check below.
        fake::FakePlatform fresh{scratch.Path / std::to_string(status)};
        WatchedView view(fresh, false);
        fresh.HttpClient.Responder = [status](const fake::FakeRequest&) {
            return fake::FakeResponse{status, "", status == 0};
        };
        view.onHeartbeat();
        EXPECT_TRUE(view.Reported.empty());
        EXPECT_EQ(fresh.Application.QuitStatus, 0);
    }
}

TEST_F(Heartbeat, EnabledBeforeTheTimerOnlyStoresTheFlag) {
    WatchedView view(platform, true);
    // There is no timer yet, so the setter must cope with a null one and just keep the value.
    view.HeartbeatEnabled(false);
    EXPECT_FALSE(view.HeartbeatEnabled());
    view.timerHeartbeat = platform.Application.CreateTimer(10000, [&view] { view.onHeartbeat(); });
    // With a timer in place the same setter also starts and stops its repeating, so the flag and
    // the timer stay in step.
    view.HeartbeatEnabled(true);
    EXPECT_TRUE(view.timerHeartbeat->Repeating());
    view.HeartbeatEnabled(false);
    EXPECT_FALSE(view.timerHeartbeat->Repeating());
    EXPECT_FALSE(view.HeartbeatEnabled());
}

} // namespace
