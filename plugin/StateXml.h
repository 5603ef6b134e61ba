#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace plinket
{

/** Reads the XML inside a state block written by copyXmlToBinary, without
    JUCE's XML parser: the state is one root element whose children carry only
    attributes, and that is all this accepts. No document type, no entities
    beyond XML's five and character references, no element below a child, at
    most 64 attributes per element and 1024 children; and time linear in the
    size. Anything else, or text that is not well-formed UTF-8, gives nullptr.
    A sourceName is kept only up to maxSourceNameBytes (cut between characters).
*/
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

} // namespace plinket
