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
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;
};

inline int runWithRatio(int argc, char** argv, const char* subject, const char* baseline)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto s = reporter.times.find(subject);
    const auto b = reporter.times.find(baseline);
    if (s != reporter.times.end() && b != reporter.times.end() && b->second > 0) {
        std::printf("\n%s: %.0f ns per operation; %s: %.0f ns; ratio %.2f\n", subject, s->second, baseline, b->second,
            s->second / b->second);
    }
    return 0;
}
