#pragma once

#include <juce_core/juce_core.h>

/** A parameter's value as the processor's saved state holds it (the text of
    its PARAM element), or an empty text when the state has no such parameter. */
inline juce::String parameterValue (const juce::XmlElement& state, const juce::String& id)
{
    for (auto* child : state.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value");

    return {};
}
