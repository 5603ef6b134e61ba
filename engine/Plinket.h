#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace plinket
{

/** The engine's inputs: the pattern, its controls, and the tempo and metre. */
struct Settings
{
    std::int32_t pattern = 0; // 0 Straight, 1 Roll, 2 Syncopated; anything else is Straight
    std::int32_t repeats = 2;
    std::int32_t division = 8; // 4, 8, 16 or 32 (clamped to 4..32)
    std::int32_t rhythm = 0; // Syncopated rhythm index, 0..2
    float build = 30.0f; // crescendo, percent
    float acceleration = 60.0f; // Roll acceleration, percent
    double bpm = 120.0; // quarter-note beats per minute
    double beatsPerBar = 4.0; // bar length in quarter-note beats
};

/** One copy of the word in the lead-in. */
struct Hit
{
    double beat = 0.0;
    double availableBeats = 0.0;
    float gain = 1.0f;
};

/** The computed lead-in: a fixed array of hits, no heap storage. */
struct Sequence
{
    static constexpr int maxHits = 12;

    std::array<Hit, maxHits> hits {};
    std::int32_t hitCount = 0;
    double beats = 0.0;
    double seconds = 0.0;
};

/** A source recording. */
struct Source
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 44100.0;
    juce::String name;
    std::uint64_t version = 0;
};

/** Everything a render needs, owned by value. */
struct RenderRequest
{
    Source source;
    Settings settings;
    double start = 0.0;
    double end = 0.0;
    double sampleRate = 44100.0;
};

/** A rendered lead-in and the word it was made from; moved, never copied. */
struct RenderResult
{
    juce::AudioBuffer<float> audio;
    juce::AudioBuffer<float> word;
    Sequence sequence;
    double sampleRate = 44100.0;
    bool trimmed = false;
};

constexpr int peakCount = 300;

/** The sample rates the engine reads sources at and renders at. */
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 384000.0;

/** The longest source, from a file, a capture or a saved state. */
constexpr double maxSourceSeconds = 10.0;

/** True for a rate within minSampleRate..maxSampleRate (so never for NaN). */
constexpr bool isSupportedRate (double rate) noexcept
{
    return rate >= minSampleRate && rate <= maxSampleRate;
}

/** Turns the settings into the lead-in's hits. Pure, total, allocation-free. */
Sequence makeSequence (Settings settings) noexcept;

/** Renders the lead-in. Throws std::runtime_error with a user-facing message. */
RenderResult render (const RenderRequest& request);

/** Reduces a buffer to 300 peak values for the waveform views. */
std::array<float, peakCount> measure (const juce::AudioBuffer<float>& buffer);

} // namespace plinket
