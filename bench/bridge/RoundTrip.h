#pragma once
// Latencies of single round trips, reported as their median and 99th percentile beside the mean
// that Google Benchmark prints, and kept for the program's summary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace VelmoraBundle::bench {

struct Percentiles {
    double P50Milliseconds = 0;
    double P99Milliseconds = 0;
    std::size_t Count = 0;
};

// The percentiles of every benchmark that reported some, by name.
inline std::map<std::string, Percentiles>& RecordedPercentiles() {
    static std::map<std::string, Percentiles> recorded;
    return recorded;
}

class Latencies {
public:
    void Add(std::chrono::steady_clock::duration duration) {
        samples.push_back(std::chrono::duration<double, std::milli>(duration).count());
    }

    void Report(benchmark::State& state, const std::string& name) {
        if (samples.empty()) {
            return;
        }
        std::sort(samples.begin(), samples.end());
        const auto at = [this](double share) {
            return samples[std::min(samples.size() - 1, static_cast<std::size_t>(share * samples.size()))];
        };
        Percentiles result{at(0.50), at(0.99), samples.size()};
        state.counters["p50_ms"] = result.P50Milliseconds;
        state.counters["p99_ms"] = result.P99Milliseconds;
        RecordedPercentiles()[name] = result;
    }

private:
    std::vector<double> samples;
};

} // namespace VelmoraBundle::bench
