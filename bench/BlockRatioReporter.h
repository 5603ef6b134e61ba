#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

/** Prints the usual table, then the CPU time per block of each measured
    benchmark over that of a reference (the bare vector add). CPU time: on a
    shared machine the wall clock mostly measures the neighbours. */
class BlockRatioReporter final : public benchmark::ConsoleReporter
{
public:
    struct Ratio
    {
        std::string measured, label;
    };

    BlockRatioReporter (std::string referenceName, std::vector<Ratio> ratiosToPrint)
        : reference (std::move (referenceName)), ratios (std::move (ratiosToPrint)) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.aggregate_name.empty() || run.aggregate_name == "median")
                perBlock[run.run_name.function_name] = run.GetAdjustedCPUTime();

        ConsoleReporter::ReportRuns (runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto add = perBlock[reference];

        for (const auto& ratio : ratios)
            if (add > 0.0 && perBlock.count (ratio.measured) != 0)
                std::printf ("%s: %.2f\n", ratio.label.c_str(), perBlock[ratio.measured] / add);
    }

private:
    std::string reference;
    std::vector<Ratio> ratios;
    std::map<std::string, double> perBlock;
};
