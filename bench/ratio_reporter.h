// A console reporter that also keeps each benchmark's real time per
// iteration (the median when the run repeats), so a benchmark can print how
// our code compares with a command-line tool measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zantro::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.run_type == Run::RT_Iteration) {
                // A median, once there is one, wins over single repetitions.
                if (median || !m_medians.contains(run.run_name.function_name)) {
                    m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
                }
                if (median) m_medians[run.run_name.function_name] = true;
            }
        }
    }

    // Prints "ours / theirs = ratio" when both ran.
    void print_ratio(const char* ours, const char* theirs) const {
        const double a = time(ours);
        const double b = time(theirs);
        if (a > 0 && b > 0) std::printf("%-26s / %-18s = %.2f\n", ours, theirs, a / b);
    }

private:
    double time(const std::string& name) const {
        auto found = m_times.find(name);
        return found == m_times.end() ? 0 : found->second;
    }
    std::map<std::string, double> m_times;
    std::map<std::string, bool> m_medians;
};

}  // namespace zantro::bench
