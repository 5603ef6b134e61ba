#pragma once

// Saved states that a damaged or crafted project can hand the plug-in. The
// processor's tests restore them directly, the LV2 and VST3 tests into the
// built bundles; all expect the same outcome of each.

#include "tests/engine/CraftedFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plinket::test
{

/** What restoring a block leaves in an instance that already had parameters
    and a source of its own. */
enum class Restored
{
    nothing, // parameters and source as they were
    parametersOnly, // the block's parameters, and no source
    parametersAndSource // the block's parameters and its source
};

/** The parameters that stateBlock writes. */
constexpr float stateTempo = 100.0f;
constexpr float stateRollRepeats = 9.0f;

struct StateCase
{
    const char* name;
    std::function<juce::MemoryBlock()> block;
    Restored outcome;
    int channels = 0; // of the restored source
    juce::String sourceName = {}; // of the restored source, as it is kept
};

/** A state block around any text, as copyXmlToBinary wraps it. */
inline juce::MemoryBlock rawState (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A state block as the plug-in writes one: tempo stateTempo (unless given),
    roll.repeats stateRollRepeats, and a source when sourceWav is given. */
inline juce::MemoryBlock stateBlock (const juce::String& sourceWav = {}, const juce::String& sourceName = "take.wav",
                                     float tempo = stateTempo)
{
    juce::XmlElement xml ("Plinket");

    if (sourceWav.isNotEmpty())
    {
        xml.setAttribute ("sourceWav", sourceWav);
        xml.setAttribute ("sourceName", sourceName);
    }

    for (const auto& [id, value] : { std::pair { "tempo", tempo }, std::pair { "roll.repeats", stateRollRepeats } })
    {
        auto* parameter = xml.createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", value);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** A document `depth` elements deep inside its root. */
inline std::string nestedState (int depth)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Plinket>";

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text + "</Plinket>";
}

/** Before the state reader had its own checks, these crashed the host, hung
    it or took seconds. Restore each in a child process. */
inline std::vector<StateCase> hostileStates()
{
    const auto source = savedSourceWav (2, 4800, 48000).toBase64Encoding();
    const auto named = [source] (const juce::String& name) { return [source, name] { return stateBlock (source, name); }; };
    const auto withWav = [] (const juce::MemoryBlock& wav) { return [wav] { return stateBlock (wav.toBase64Encoding()); }; };

    const auto quotes = juce::String::repeatedString ("\"", 400000);
    const auto accents = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 200);
    const auto markup = juce::String (juce::CharPointer_UTF8 ("Take \"1\" <a> & 'b' \xc3\xbc\t\xe2\x82\xac.wav"));

    return {
        { "self-referencing entity in a document type", [] { return rawState ("<?xml version=\"1.0\"?><!DOCTYPE Plinket [<!ENTITY a \"x&a;\">]><Plinket sourceName=\"&a;\"><PARAM id=\"tempo\" value=\"100\"/></Plinket>"); }, Restored::nothing },
        { "entity outside XML's five", [] { return rawState ("<Plinket><PARAM id=\"tempo\" value=\"10&nbsp;0\"/></Plinket>"); }, Restored::nothing },
        { "nesting 300,000 deep", [] { return rawState (nestedState (300000)); }, Restored::nothing },
        { "nesting one level below a parameter", [] { return rawState (nestedState (2)); }, Restored::nothing },
        { "sourceWav of 1500 channels", withWav (craftedWav (1500, 32, 160)), Restored::parametersOnly },
        { "sourceWav with LIST/adtl past its end", withWav (craftedWav (1, 16, 800, adtlList (0xfffffff0))), Restored::parametersOnly },
        { "sourceWav not as the plug-in writes it", withWav (craftedWav (2, 16, 800)), Restored::parametersOnly },
        { "sourceName of 50 MB", [source] { return stateBlock (source, juce::String::repeatedString ("n", 50 * 1000 * 1000)); }, Restored::parametersAndSource, 2, juce::String::repeatedString ("n", 255) },
        { "400,000 &quot; in sourceName", named (quotes), Restored::parametersAndSource, 2, quotes.substring (0, 255) },
        { "sourceName cut between characters", named (accents), Restored::parametersAndSource, 2, accents.substring (0, 127) },
        { "sourceName with markup and character references", named (markup), Restored::parametersAndSource, 2, markup },
    };
}

/** A saved block as "tempo|source name" ("(no source)" without one), or
    "unreadable": what the tests compare after a restore. */
inline std::string stateSummary (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return "unreadable";

    auto tempo = juce::String ("?");

    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "tempo")
            tempo = juce::String (juce::roundToInt (child->getDoubleAttribute ("value")));

    const auto name = xml->hasAttribute ("sourceWav") ? xml->getStringAttribute ("sourceName") : juce::String ("(no source)");
    return (tempo + "|" + name).toStdString();
}

/** The stateSummary a case leaves in an instance whose own state gave
    `before` ("90|before.wav", say) when the case restores nothing. */
inline std::string summaryAfter (const StateCase& c, const std::string& before)
{
    const auto tempo = juce::String (juce::roundToInt (stateTempo));

    switch (c.outcome)
    {
        case Restored::nothing: return before;
        case Restored::parametersOnly: return (tempo + "|(no source)").toStdString();
        case Restored::parametersAndSource: return (tempo + "|" + c.sourceName).toStdString();
    }

    return {};
}

} // namespace plinket::test
