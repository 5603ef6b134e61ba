#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Hands on the host's play head, keeping the last position it reported.

    LV2 hosts send a time position only when the transport, tempo or metre
    changes, and expect the plug-in to keep it until the next one; JUCE 7's LV2
    wrapper forgets it after the block that brought it. Read on the audio
    thread only: it copies a plain record and never allocates.
*/
class HeldPlayHead final : public juce::AudioPlayHead
{
public:
    void hold (juce::AudioPlayHead* hostHead) noexcept
    {
        host = hostHead;
        last = juce::nullopt;
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (host == nullptr)
            return {};

        if (auto position = host->getPosition())
            last = position;

        return last;
    }

private:
    juce::AudioPlayHead* host = nullptr;
    mutable juce::Optional<PositionInfo> last;
};
