// Scanning and instantiating the built VST3 through JUCE's own hosting: the
// wait a user has when a host first lists the plug-in and when it opens it.

#include <juce_audio_processors/juce_audio_processors.h>

#include "JuceBenchmarkMain.h"

namespace
{

juce::String bundlePath()
{
    return juce::File (PLINKET_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

void scan (benchmark::State& state)
{
    juce::VST3PluginFormat format;

    for (auto _ : state)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundlePath());
        benchmark::DoNotOptimize (found.size());
    }
}

void instantiate (benchmark::State& state)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (found, bundlePath());

    if (found.isEmpty())
    {
        state.SkipWithError ("bundle not found");
        return;
    }

    for (auto _ : state)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (*found[0], 48000.0, 512, error);
        benchmark::DoNotOptimize (instance.get());
    }
}

BENCHMARK (scan)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (instantiate)->Unit (benchmark::kMillisecond)->Iterations (20);

} // namespace

int main (int argc, char** argv)
{
    return runBenchmarksWithJuce (argc, argv);
}
