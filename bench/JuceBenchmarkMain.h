#pragma once

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

// The body of a benchmark program whose code needs JUCE's message manager
// (the processor, the editor, plug-in hosting). `reporter` may be null for
// Google Benchmark's own display.
inline int runBenchmarksWithJuce (int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks (reporter);
    benchmark::Shutdown();
    return 0;
}
