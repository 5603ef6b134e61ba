#pragma once

#include "plugin/Realtime.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

namespace plinket
{

/** One of the framework's parameter kinds that refuses non-finite values.

    The framework's parameters store whatever normalised value they are given:
    NaN passes their clamping and snapping, so a host automating NaN would
    hand NaN to every reader of the parameter. Here such a value is refused
    and the parameter keeps the value it had.

    The framework keeps its setValue private, so the refusal sits in the change
    callback that setValue makes right after storing: a non-finite value is
    put back to the last finite one there, before setValue returns. Whatever
    reads the parameter afterwards (getValue, the raw value, the value tree's
    listeners, which read the parameter) sees the finite value. Hosts automate
    on the audio thread, so this never allocates or locks.

    What this cannot reach: setValueNotifyingHost passes its own argument on
    to the parameter's listeners after setValue, and the framework gives no
    way to change that argument. A caller that hands it a non-finite value
    (the VST3 wrapper does so with whatever value the host sets) is heard by
    the parameter's and the processor's listeners as that value, though the
    parameter keeps its finite one. This plug-in's own setters refuse
    non-finite values before they get there, and none of its listeners use
    the argument.
*/
template <typename Kind, typename Value>
class FiniteParameter final : public Kind
{
public:
    using Kind::Kind;

protected:
    void valueChanged (Value) PLINKET_NONBLOCKING override
    {
        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*this);
        const auto normalised = parameter.getValue();

        if (std::isfinite (normalised))
            lastFinite.store (normalised, std::memory_order_relaxed);
        else
            parameter.setValue (lastFinite.load (std::memory_order_relaxed));
    }

private:
    std::atomic<float> lastFinite { static_cast<const juce::AudioProcessorParameter&> (*this).getValue() };
};

using FiniteFloatParameter = FiniteParameter<juce::AudioParameterFloat, float>;
using FiniteChoiceParameter = FiniteParameter<juce::AudioParameterChoice, int>;
using FiniteBoolParameter = FiniteParameter<juce::AudioParameterBool, bool>;

} // namespace plinket
