#pragma once
// Console reporter that also prints each benchmark's time as a multiple of a baseline measured in
// the same run, so that results compare across machines. Measured more than once (repetitions), a
// benchmark counts with its fastest repetition: the one that other work on the machine disturbed
// least.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace VelmoraBundle::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const auto [known, added] = times.emplace(run.run_name.str(), run.GetAdjustedRealTime());
            if (!added && run.GetAdjustedRealTime() < known->second) {
                known->second = run.GetAdjustedRealTime();
            }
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
            const auto target = targets.find(name);
            printRatio(name, time / base->second, what, target == targets.end() ? 0 : target->second);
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
        printRatio(name, measured->second / base->second, what, target);
    }

    std::map<std::string, double> times;

private:
    // A target of 0 prints the ratio alone.
    static void printRatio(const std::string& name, double ratio, const std::string& what, double target) {
        if (target <= 0) {
            std::printf("%-40s %8.2f x baseline (%s)\n", name.c_str(), ratio, what.c_str());
        } else {
            std::printf("%-40s %8.2f x baseline (%s), target below %.1f: %s\n", name.c_str(), ratio,
                        what.c_str(), target, ratio < target ? "met" : "MISSED");
        }
    }
};

// The main program of a benchmark: runs the benchmarks that the command line selects, then
// lets print write the ratios from what they measured. `defaults` are flags that apply unless the
// command line gives its own (for example repetitions, for measurements that a busy machine
// disturbs).
inline int RunWithRatios(int argc, char** argv, const std::function<void(const RatioReporter&)>& print,
                         const std::vector<std::string>& defaults = {}) {
    std::vector<std::string> texts(argv, argv + argc);
    for (const auto& flag : defaults) {
        const std::string name = flag.substr(0, flag.find('='));
        bool given = false;
        for (int i = 1; i < argc; ++i) {
            given = given || std::string(argv[i]).rfind(name, 0) == 0;
        }
        if (!given) {
            texts.insert(texts.begin() + 1, flag);
        }
    }
    std::vector<char*> arguments;
    for (auto& text : texts) {
        arguments.push_back(text.data());
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print(reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace VelmoraBundle::bench
