#pragma once

// Runs the registered benchmarks and prints, after them, the ratio of the first benchmark's time
// per iteration to the second's: these machines are shared and noisy, so each figure is read
// against a baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // A benchmark may report in any unit (->Unit(...)): keep seconds, so that the two figures
        // compare and each prints with its own unit.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()]
                    = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> seconds;
};

// A duration in the unit that keeps its figure between 1 and 1000 ("1.65 us", "12.5 ms").
inline std::string benchDuration(double seconds)
{
    static const struct
    {
        double perSecond;
        const char* unit;
    } units[] = { { 1e9, "ns" }, { 1e6, "us" }, { 1e3, "ms" }, { 1, "s" } };
    for (const auto& u : units) {
        const double value = seconds * u.perSecond;
        if (value < 1000 || u.perSecond == 1) {
            char text[64];
            std::snprintf(text, sizeof text,
                value < 10        ? "%.2f %s"
                    : value < 100 ? "%.1f %s"
                                  : "%.0f %s",
                value, u.unit);
            return text;
        }
    }
    return {};
}

// One line comparing the subject with its baseline, both measured in this run.
inline void printRatio(const RatioReporter& reporter, const char* subject, const char* baseline)
{
    const auto s = reporter.seconds.find(subject);
    const auto b = reporter.seconds.find(baseline);
    if (s != reporter.seconds.end() && b != reporter.seconds.end() && b->second > 0) {
        std::printf("%s: %s per operation; %s: %s; ratio %.2f\n", subject, benchDuration(s->second).c_str(), baseline,
            benchDuration(b->second).c_str(), s->second / b->second);
    } else {
        std::printf("no ratio: %s or %s did not run\n", subject, baseline);
    }
}

#include <utility>
#include <vector>

// As runWithRatio, for a run holding several subject/baseline pairs.
inline int runWithRatios(int argc, char** argv, const std::vector<std::pair<const char*, const char*>>& pairs)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    for (const auto& [subject, baseline] : pairs)
        printRatio(reporter, subject, baseline);
    return 0;
}

inline int runWithRatio(int argc, char** argv, const char* subject, const char* baseline)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    printRatio(reporter, subject, baseline);
    return 0;
}
