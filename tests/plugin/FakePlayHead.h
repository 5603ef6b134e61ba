#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A host play head the tests set directly. With hasPosition false it behaves
    like a host that gives no position at all.
*/
struct FakePlayHead final : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (isPlaying);
        info.setBpm (tempo);
        info.setTimeSignature (meter);
        return info;
    }

    bool hasPosition = true;
    bool isPlaying = false;
    juce::Optional<double> tempo;
    juce::Optional<TimeSignature> meter;
};
