// processBlock with audition playing and looping, against a bare vector add of
// the same size. The ratio is the audio thread's cost over the least any
// plug-in that mixes a buffer into its output must spend.

#include "plugin/Processor.h"

#include "BlockRatioReporter.h"
#include "VectorAddBench.h"
#include "JuceBenchmarkMain.h"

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

BENCHMARK (processBlockAuditionLooping);
BENCHMARK (vectorAdd);

} // namespace

int main (int argc, char** argv)
{
    BlockRatioReporter reporter ("vectorAdd", { { "processBlockAuditionLooping",
        "processBlock / vector add, CPU time per 512-sample stereo block (goal <= 1.3)" } });
    return runBenchmarksWithJuce (argc, argv, &reporter);
}
