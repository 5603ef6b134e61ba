#pragma once

#include "Plinket.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace plinket
{

/** A source read from an audio file, or the reason it could not be. */
struct LoadedSource
{
    Source source;
    juce::String error;
};

/** Reads a WAV, AIFF or FLAC file of 20 ms to 10 seconds at 8 to 384 kHz as a mono
    or stereo source (the first two channels of a wider file). Only regular files
    are read, and only after their header has been checked (see checkAudioHeader).
    Never throws: every failure comes back as a user-facing text in `error`. Safe on
    any thread.
*/
LoadedSource loadSourceFile (const juce::File& file);

/** The same from an open stream, named `name` when it loads. */
LoadedSource loadSourceStream (std::unique_ptr<juce::InputStream> stream, const juce::String& name);

} // namespace plinket
