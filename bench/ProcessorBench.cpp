// processBlock with audition playing and looping, against a bare vector add of
// the same size. The ratio is the audio thread's cost over the least any
// plug-in that mixes a buffer into its output must spend.

#include "plugin/Processor.h"

#include "JuceBenchmarkMain.h"

#include <map>

namespace
{

constexpr int blockSize = 512;
constexpr int channels = 2;

void processBlockAuditionLooping (benchmark::State& state)
{
    PlinketProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    processor.setValue ("loop", 1.0f);

    juce::AudioBuffer<float> lead (channels, 48000 + 123);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < lead.getNumSamples(); ++i)
            lead.setSample (channel, i, std::sin ((float) i * 0.01f));

    processor.audition (std::move (lead), 48000.0);

    juce::AudioBuffer<float> block (channels, blockSize);
    block.clear();
    juce::MidiBuffer midi;

    // The host's wrapper takes the callback lock around each block; that cost is
    // the framework's, so it stays out of the comparison.
    for (auto _ : state)
    {
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}

void vectorAdd (benchmark::State& state)
{
    juce::AudioBuffer<float> source (channels, 48000);
    source.clear();
    juce::AudioBuffer<float> block (channels, blockSize);
    block.clear();
    int position = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::add (block.getWritePointer (channel), source.getReadPointer (channel, position), blockSize);

        position = (position + blockSize) % (48000 - blockSize);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}

BENCHMARK (processBlockAuditionLooping);
BENCHMARK (vectorAdd);

/** Prints the usual table, then the ratio of the two per-block times. */
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // CPU time: on a shared machine the wall clock mostly measures the neighbours.
        for (const auto& run : runs)
            if (run.aggregate_name.empty() || run.aggregate_name == "median")
                perBlock[run.run_name.function_name] = run.GetAdjustedCPUTime();

        ConsoleReporter::ReportRuns (runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto process = perBlock["processBlockAuditionLooping"];
        const auto add = perBlock["vectorAdd"];

        if (add > 0.0)
            std::printf ("processBlock / vector add, CPU time per 512-sample stereo block: %.2f (goal <= 1.3)\n", process / add);
    }

private:
    std::map<std::string, double> perBlock;
};

} // namespace

int main (int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarksWithJuce (argc, argv, &reporter);
}
