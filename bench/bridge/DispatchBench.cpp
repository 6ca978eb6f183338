// The host's share of a bridge message on the fake platform: dispatch alone and the whole request
// (code check, envelope parse, dispatch, reply built and handed to the HTTP client), each beside
// the bare parse of the same envelope text as the baseline. RoundTripBench.cpp adds the whole
// round trip through the demo child.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/bridge/RoundTrip.h"
#include "bench/support/RatioReporter.h"
#include "common/JsonAccess.h"
#include "tests/support/BridgeRig.h"

using namespace VelmoraBundle;

namespace {

const Json payload = {{"name", "theme"}, {"value", "dark"}};
const std::string envelope = Json{{"method", "internal_settingRead"}, {"parameters", payload}}.dump();

// The recorded requests would grow without bound; the rig is rebuilt every so many runs.
constexpr int runsPerRig = 4096;

void BaselineParseEnvelope(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(json::Parse(envelope));
    }
}

void HandleEventSettingRead(benchmark::State& state) {
    auto rig = std::make_unique<test::BridgeRig>();
    int runs = 0;
    for (auto _ : state) {
        rig->View.Dispatch("internal_settingRead", payload);
        if (++runs % runsPerRig == 0) {
            state.PauseTiming();
            rig = std::make_unique<test::BridgeRig>();
            state.ResumeTiming();
        }
    }
}

void HandleEventUnknownName(benchmark::State& state) {
    test::BridgeRig rig;
    for (auto _ : state) {
        rig.View.Dispatch("barcode", payload);
        if (rig.View.Received.size() >= runsPerRig) {
            rig.View.Received.clear();
        }
    }
}

void JavaScriptRequestSettingRead(benchmark::State& state) {
    auto rig = std::make_unique<test::BridgeRig>();
    const std::string code = rig->Code();
    int runs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig->Viewer.Request(code, {envelope}));
        if (++runs % runsPerRig == 0) {
            state.PauseTiming();
            rig = std::make_unique<test::BridgeRig>();
            state.ResumeTiming();
        }
    }
    state.counters["replied"] = rig->Platform.HttpClient.Requests().empty() ? 0 : 1;
}

// An envelope of many short strings with escapes (a listing's worth of names sent back, say), of
// 0.75, 1.5 and 3 MB: the bridge's parse must grow with the text, not with its square.
std::string shortStringsEnvelope(std::size_t size) {
    std::string list;
    for (int i = 0; list.size() < size; ++i) {
        list += (list.empty() ? "\"" : ",\"") + std::to_string(i) + "\\n\"";
    }
    return R"({"method":"barcode","parameters":{"list":[)" + list + "]}}";
}

void BaselineLibraryParseShortStrings(benchmark::State& state) {
    const std::string text = shortStringsEnvelope(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Json::parse(text));
    }
}

void ParseShortStrings(benchmark::State& state) {
    const std::string text = shortStringsEnvelope(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(json::Parse(text));
    }
}

BENCHMARK(BaselineParseEnvelope);
BENCHMARK(BaselineLibraryParseShortStrings)->Arg(750'000)->Arg(3'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseShortStrings)->Arg(750'000)->Arg(1'500'000)->Arg(3'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(HandleEventSettingRead);
BENCHMARK(HandleEventUnknownName);
BENCHMARK(JavaScriptRequestSettingRead);

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, [](const bench::RatioReporter& reporter) {
        for (const char* name :
             {"HandleEventSettingRead", "HandleEventUnknownName", "JavaScriptRequestSettingRead"}) {
            reporter.PrintRatio(name, "BaselineParseEnvelope", "envelope parse");
        }
        reporter.PrintRatio("ParseShortStrings/3000000", "BaselineLibraryParseShortStrings/3000000",
                            "the library's own parse of 3 MB", 1.5);
        // Four times the text: a linear parse takes about four times as long (somewhat more once the
        // tree outgrows the caches), a quadratic one 16.
        reporter.PrintRatio("ParseShortStrings/3000000", "ParseShortStrings/750000", "the parse of 0.75 MB",
                            6.0);
        // The round trip through the child, against one bare loopback POST, with its latency targets.
        reporter.PrintRatio("SettingReadRoundTrip/iterations:2000", "BaselineLoopbackPost/iterations:2000",
                            "one loopback POST");
        for (const auto& [name, latency] : bench::RecordedPercentiles()) {
            const bool isTarget = name.rfind("SettingReadRoundTrip", 0) == 0;
            std::printf("%-40s p50 %.3f ms, p99 %.3f ms over %zu round trips%s\n", name.c_str(),
                        latency.P50Milliseconds, latency.P99Milliseconds, latency.Count,
                        !isTarget ? ""
                        : latency.P50Milliseconds < 2 && latency.P99Milliseconds < 10
                            ? ", targets p50 below 2 ms and p99 below 10 ms: met"
                            : ", targets p50 below 2 ms and p99 below 10 ms: MISSED");
        }
    });
}
