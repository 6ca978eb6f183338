#pragma once
// Console reporter that also prints each benchmark's time as a multiple of a baseline measured in
// the same run, so that results compare across machines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace VelmoraBundle::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One line for every benchmark but the baseline: its time over the baseline's, with the target
    // when one is given for it (the ratio it must stay below).
    void PrintRatios(const std::string& baseline, const std::string& what,
                     const std::map<std::string, double>& targets = {}) const {
        const auto base = times.find(baseline);
        if (base == times.end() || base->second <= 0) {
            return;
        }
        for (const auto& [name, time] : times) {
            if (name == baseline) {
                continue;
            }
            const double ratio = time / base->second;
            const auto target = targets.find(name);
            if (target == targets.end()) {
                std::printf("%-40s %8.2f x baseline (%s)\n", name.c_str(), ratio, what.c_str());
            } else {
                std::printf("%-40s %8.2f x baseline (%s), target below %.1f: %s\n", name.c_str(), ratio,
                            what.c_str(), target->second, ratio < target->second ? "met" : "MISSED");
            }
        }
    }

    // One line for one benchmark against its own baseline, for programs that measure several
    // pairs; a target of 0 prints the ratio alone.
    void PrintRatio(const std::string& name, const std::string& baseline, const std::string& what,
                    double target = 0) const {
        const auto base = times.find(baseline);
        const auto measured = times.find(name);
        if (base == times.end() || measured == times.end() || base->second <= 0) {
            return;
        }
        const double ratio = measured->second / base->second;
        if (target <= 0) {
            std::printf("%-40s %8.2f x baseline (%s)\n", name.c_str(), ratio, what.c_str());
        } else {
            std::printf("%-40s %8.2f x baseline (%s), target below %.1f: %s\n", name.c_str(), ratio,
                        what.c_str(), target, ratio < target ? "met" : "MISSED");
        }
    }

    std::map<std::string, double> times;
};

} // namespace VelmoraBundle::bench
