#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace plinket
{

/** Files with more channels than this are refused. Only the first two are
    used, but real multichannel recordings (up to 7.1) still load. */
constexpr int maxFileChannels = 8;

enum class AudioContainer
{
    none,
    wav,
    aiff,
    flac
};

/** What a file's header says before any decoder sees it. */
struct AudioHeader
{
    AudioContainer container = AudioContainer::none;
    juce::String error; // empty when the header is safe to hand to that format's reader
};

/** Reads the header of a WAV (RIFF or RF64), AIFF/AIFC or FLAC file from the
    stream and checks what the decoders trust blindly: a known container, 1 to
    maxFileChannels channels, a sample size of 8, 16, 24 or 32 bits, and every
    chunk (or metadata block) inside the stream. Anything else is refused with a
    user-facing text, so no decoder is ever made for a file it cannot finish.
    The stream's position is left anywhere.
*/
AudioHeader checkAudioHeader (juce::InputStream& stream);

/** True when `data` is laid out exactly as the WAV that JUCE's writer makes of
    a source for the saved state: RIFF, WAVE, the writer's JUNK padding, a
    32-bit float format chunk of 1 to maxFileChannels channels and one data
    chunk of whole frames that ends the file. */
bool isSavedSourceWav (const void* data, std::size_t size);

} // namespace plinket
