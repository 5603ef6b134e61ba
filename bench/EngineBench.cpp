// Engine speed: the longest lead-in against a memcpy of the same size, a typical
// lead-in with resampling, and makeSequence. Figures only, never pass/fail.

#include "engine/Plinket.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <vector>

namespace
{

// Builds a mono or multichannel sine source lasting one second, so its length in samples equals
// the source rate (44100 at 44.1 kHz). The word's end must stay within that second.
plinket::RenderRequest wordRequest (double sourceRate, double rate, int channels)
{
    plinket::RenderRequest request;
    request.source.audio.setSize (channels, juce::roundToInt (sourceRate));
    request.source.sampleRate = sourceRate;

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < request.source.audio.getNumSamples(); ++i)
            request.source.audio.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f));

    // A 0.25 s word out of a one-second source.
    request.start = 0.0;
    request.end = 0.25;
    request.sampleRate = rate;
    return request;
}

// The lead-in's length follows from the bar and the tempo: 32 beats at 60 / 20 = 3 s each give 96
// s, or 4,608,000 frames at 48 kHz. The memcpy benchmark hard-codes that frame count, so change
// both together or the ratio compares different sizes.
plinket::RenderRequest longestRequest()
{
    auto request = wordRequest (48000.0, 48000.0, 2);
    request.settings.pattern = 2;
    request.settings.repeats = 12;
    request.settings.division = 4;
    request.settings.beatsPerBar = 32.0;
    request.settings.bpm = 20.0;
    return request;
}

void longestLeadIn (benchmark::State& state)
{
    const auto request = longestRequest();

    for (auto _ : state)
    {
        // The result is created and destroyed inside the timed loop, so that cost counts too,
        // whereas the memcpy reuses its two buffers.
        auto result = plinket::render (request);
        benchmark::DoNotOptimize (result.audio.getReadPointer (0));
    }
}

// The same number of output bytes (96 s of 48 kHz stereo floats), copied once.
void memcpyOfTheSameSize (benchmark::State& state)
{
    const auto bytes = (size_t) 4608000 * 2 * sizeof (float);
    // Filling both buffers here touches their memory before timing starts, which keeps first-use
    // page faults out of the copy's figure.
    std::vector<char> from (bytes, 1), to (bytes, 0);

    for (auto _ : state)
    {
        std::memcpy (to.data(), from.data(), bytes);
        benchmark::DoNotOptimize (to.data());
        benchmark::ClobberMemory();
    }
}

void typicalLeadIn (benchmark::State& state)
{
    // The source and output rates differ on purpose: with equal rates the render would have no
    // rate conversion to measure.
    auto request = wordRequest (44100.0, 48000.0, 2);
    request.settings.pattern = 1;
    request.settings.repeats = 6;
    request.settings.bpm = 120.0;

    for (auto _ : state)
    {
        auto result = plinket::render (request);
        benchmark::DoNotOptimize (result.audio.getReadPointer (0));
    }
}

void makeSequence (benchmark::State& state)
{
    plinket::Settings settings;
    settings.pattern = (int) state.range (0);
    settings.repeats = 12;

    for (auto _ : state)
    {
        // Makes the compiler treat the settings as possibly changed, so it can't compute the
        // sequence once and reuse it for every iteration.
        benchmark::DoNotOptimize (settings);
        auto sequence = plinket::makeSequence (settings);
        benchmark::DoNotOptimize (sequence);
    }
}

// main looks the first three up by their exact names. Options that extend a reported name, such as
// Arg or Iterations, would make the lookup miss and its summary line vanish.
BENCHMARK (longestLeadIn)->Unit (benchmark::kMillisecond);
BENCHMARK (memcpyOfTheSameSize)->Unit (benchmark::kMillisecond);
BENCHMARK (typicalLeadIn)->Unit (benchmark::kMillisecond);
BENCHMARK (makeSequence)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);

// Keeps each benchmark's times per iteration so the ratio can be printed at the end.
// CPU time is the fairer figure on a shared machine; wall-clock time is shown beside it.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    struct Times
    {
        double cpu = 0.0, real = 0.0;
    };

    std::map<std::string, Times> milliseconds;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            // The multipliers are units per second, so a run in nanoseconds gets 1e3 / 1e9 = 1e-6,
            // and 2,000,000 ns is stored as 2 ms.
            const auto scale = benchmark::GetTimeUnitMultiplier (benchmark::kMillisecond) / benchmark::GetTimeUnitMultiplier (run.time_unit);
            // Repetitions share a name, so the last one reported overwrites the earlier ones.
            milliseconds[run.benchmark_name()] = { run.GetAdjustedCPUTime() * scale, run.GetAdjustedRealTime() * scale };
        }

        ConsoleReporter::ReportRuns (runs);
    }
};

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const auto& ms = reporter.milliseconds;
    const auto longest = ms.find ("longestLeadIn");
    const auto copy = ms.find ("memcpyOfTheSameSize");
    const auto typical = ms.find ("typicalLeadIn");

    // The ratio needs both entries; a benchmark filter that leaves either out skips this line
    // instead of dereferencing end().
    if (longest != ms.end() && copy != ms.end())
        std::cout << "Longest lead-in (96 s, 48 kHz stereo): " << longest->second.cpu << " ms CPU (" << longest->second.real
                  << " ms wall); memcpy of the same size: " << copy->second.cpu << " ms CPU (" << copy->second.real
                  << " ms wall); ratio " << longest->second.cpu / copy->second.cpu << " CPU, "
                  << longest->second.real / copy->second.real << " wall (goal <= 2)\n";

    if (typical != ms.end())
        std::cout << "Typical lead-in (roll, 6 hits, 0.25 s word, 44.1 -> 48 kHz): " << typical->second.cpu << " ms CPU ("
                  << typical->second.real << " ms wall) (goal < 20 ms)\n";

    return 0;
}
