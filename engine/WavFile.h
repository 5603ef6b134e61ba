#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace plinket
{

/** Writes every sample of `audio` to `file` as integer PCM WAV (no metadata),
    replacing whatever the file held. Returns false on any failure (no writer for
    the format, I/O error, a file that does not read back complete) and then
    deletes what it wrote, so no truncated WAV is left behind. Never throws.
*/
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample);

} // namespace plinket
