// processBlock with audition playing and looping, against a bare vector add of
// the same size. The ratio is the audio thread's cost over the least any
// plug-in that mixes a buffer into its output must spend.
//
// And how long the audio thread waits for the callback lock while the editor
// takes the source or the host saves the state, with the largest source a
// state holds (ten seconds at 384 kHz, stereo): the time is the longest wait
// of a thread that takes the lock as the wrapper does around every block.

#include "plugin/Processor.h"

#include "BlockRatioReporter.h"
#include "VectorAddBench.h"
#include "JuceBenchmarkMain.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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

std::unique_ptr<PlinketProcessor> processorWithLargestSource()
{
    constexpr double rate = 384000.0;
    auto processor = std::make_unique<PlinketProcessor>();
    processor->prepareToPlay (rate, blockSize);

    plinket::Source source;
    source.audio.setSize (channels, (int) (rate * 10.0));
    source.sampleRate = rate;
    source.name = "Longest";

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < source.audio.getNumSamples(); ++i)
            source.audio.setSample (channel, i, std::sin ((float) i * 0.001f));

    processor->replaceSource (std::move (source), false);
    return processor;
}

template <typename Call>
void longestLockWait (benchmark::State& state, Call&& call)
{
    using Clock = std::chrono::steady_clock;
    const auto owner = processorWithLargestSource();
    auto& processor = *owner;

    for (auto _ : state)
    {
        std::atomic<bool> done { false }, running { false };
        Clock::duration longest {};

        std::thread audio ([&]
        {
            while (! done.load())
            {
                const auto before = Clock::now();
                {
                    const juce::ScopedLock lock (processor.getCallbackLock());
                    running = true;
                }
                longest = std::max (longest, Clock::now() - before);
                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        });

        while (! running.load())
            std::this_thread::yield();

        call (processor);
        done = true;
        audio.join();
        state.SetIterationTime (std::chrono::duration<double> (longest).count());
    }
}

void callbackLockWaitSourceSnapshot10s384k (benchmark::State& state)
{
    longestLockWait (state, [] (PlinketProcessor& processor)
    {
        const auto snapshot = processor.sourceSnapshot();
        benchmark::DoNotOptimize (snapshot.audio.getReadPointer (0));
    });
}

void callbackLockWaitStateSave10s384k (benchmark::State& state)
{
    longestLockWait (state, [] (PlinketProcessor& processor)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    });
}

BENCHMARK (processBlockAuditionLooping);
BENCHMARK (callbackLockWaitSourceSnapshot10s384k)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (20);
BENCHMARK (callbackLockWaitStateSave10s384k)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (3);
BENCHMARK (vectorAdd);

} // namespace

int main (int argc, char** argv)
{
    BlockRatioReporter reporter ("vectorAdd", { { "processBlockAuditionLooping",
        "processBlock / vector add, CPU time per 512-sample stereo block (goal <= 1.3)" } });
    return runBenchmarksWithJuce (argc, argv, &reporter);
}
