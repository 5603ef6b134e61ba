// Hostile LV2 state restored into the built bundle through lilv, each in a
// child process: the host must get an answer, never a crash or a hang.

#include "Lv2Host.h"
#include "tests/engine/CraftedFiles.h"
#include "tests/support/InChild.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{

using namespace plinket::lv2test;

const std::string stateKey = std::string (PLINKET_LV2_URI) + ":StateString";

StateProperty stateString (const std::string& text)
{
    StateProperty property { stateKey, LV2_ATOM__String, std::vector<char> (text.begin(), text.end()), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE };
    property.value.push_back (0);
    return property;
}

/** The plug-in's own state block as JUCE writes it, with `tempo` and optional
    source attributes (written through JUCE's escaping). */
juce::MemoryBlock processorState (float tempo, const juce::String& sourceWav = {}, const juce::String& sourceName = {})
{
    juce::XmlElement xml ("Plinket");

    if (sourceWav.isNotEmpty())
    {
        xml.setAttribute ("sourceWav", sourceWav);
        xml.setAttribute ("sourceName", sourceName);
    }

    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", "tempo");
    param->setAttribute ("value", tempo);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

juce::MemoryBlock wrapped (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string asLv2 (const juce::MemoryBlock& block) { return block.toBase64Encoding().toStdString(); }

/** What the plug-in saves after the restore: tempo, then source name (if any). */
std::string savedSummary (Lv2Instance& instance)
{
    for (const auto& property : instance.saveState())
    {
        if (property.key != stateKey)
            continue;

        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String::fromUTF8 (property.value.data(), (int) strnlen (property.value.data(), property.value.size())));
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

    return "no state";
}

TEST (Lv2State, HostileStateStringsAreRefusedOrCut)
{
    const auto quotes = juce::String::repeatedString ("\"", 400000);
    const auto source = plinket::test::savedSourceWav (2, 4800, 48000).toBase64Encoding();
    const auto deep = [] (int depth)
    {
        std::string text = "<Plinket>";

        for (int i = 0; i < depth; ++i)
            text += "<a>";

        for (int i = 0; i < depth; ++i)
            text += "</a>";

        return text + "</Plinket>";
    };

    const struct
    {
        const char* name;
        std::function<std::string()> text;
        bool restored;        // what the host is told
        const char* afterward; // what the plug-in then saves
    } cases[] = {
        { "count -1", [] { return std::string ("-1.AAAA"); }, false, "90|(no source)" },
        { "count 4000000000", [] { return std::string ("4000000000.AAAA"); }, false, "90|(no source)" },
        { "count beyond its text", [] { return std::string ("1000.AAAA"); }, false, "90|(no source)" },
        { "self-referencing entity", [] { return asLv2 (wrapped ("<!DOCTYPE Plinket [<!ENTITY a \"x&a;\">]><Plinket sourceName=\"&a;\"/>")); }, true, "90|(no source)" },
        { "nesting 300,000 deep", [&] { return asLv2 (wrapped (deep (300000))); }, true, "90|(no source)" },
        { "sourceWav of 1500 channels", [] { return asLv2 (processorState (100.0f, plinket::test::craftedWav (1500, 32, 160).toBase64Encoding(), "wide.wav")); }, true, "100|(no source)" },
        { "sourceWav with LIST/adtl past its end", [] { return asLv2 (processorState (100.0f, plinket::test::craftedWav (1, 16, 800, plinket::test::adtlList (0xfffffff0)).toBase64Encoding(), "labels.wav")); }, true, "100|(no source)" },
        { "400,000 &quot; in sourceName", [&] { return asLv2 (processorState (100.0f, source, quotes)); }, true, nullptr },
        { "valid source", [&] { return asLv2 (processorState (100.0f, source, "take.wav")); }, true, "100|take.wav" },
    };

    const auto cutQuotes = (juce::String ("100|") + quotes.substring (0, 255)).toStdString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = c.text();
        const auto before = asLv2 (processorState (90.0f));

        const auto run = plinket::test::runInChild ([&]
                                                    {
                                                        Lv2World world { PLINKET_LV2_BUNDLE };
                                                        Lv2Instance instance { world, world.onlyPlugin(), 48000.0, 512 };

                                                        if (! instance.valid() || ! instance.restoreState ({ stateString (before) }))
                                                            return std::string ("setup failed");

                                                        const auto restored = instance.restoreState ({ stateString (text) });
                                                        return std::string (restored ? "restored " : "refused ") + savedSummary (instance);
                                                    });

        EXPECT_TRUE (run.finished) << run.how();
        EXPECT_EQ (run.output, std::string (c.restored ? "restored " : "refused ") + (c.afterward != nullptr ? c.afterward : cutQuotes));
    }
}

} // namespace
