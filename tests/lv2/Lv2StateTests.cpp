// Hostile LV2 state restored into the built bundle through lilv, each in a
// child process: the host must get an answer, never a crash or a hang.

#include "Lv2Host.h"
#include "tests/support/HostileStates.h"
#include "tests/support/InChild.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <cstring>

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
        return plinket::test::stateSummary (block);
    }

    return "no state";
}

/** Restores `text` after a state with tempo 90, in a child process; says
    whether the host was told it was restored, and what the plug-in saves. */
plinket::test::ChildResult restoreAfterTempo90 (const std::string& text)
{
    const auto before = asLv2 (plinket::test::rawState ("<Plinket><PARAM id=\"tempo\" value=\"90\"/></Plinket>"));

    return plinket::test::runInChild ([&]
                                      {
                                          Lv2World world { PLINKET_LV2_BUNDLE };
                                          Lv2Instance instance { world, world.onlyPlugin(), 48000.0, 512 };

                                          if (! instance.valid() || ! instance.restoreState ({ stateString (before) }))
                                              return std::string ("setup failed");

                                          const auto restored = instance.restoreState ({ stateString (text) });
                                          return std::string (restored ? "restored " : "refused ") + savedSummary (instance);
                                      });
}

// The wrapper decodes the host's text before the plug-in sees it: a count
// that lies about the text is refused there.
TEST (Lv2State, StateStringsWithFalseCountsAreRefused)
{
    for (const auto* text : { "-1.AAAA", "4000000000.AAAA", "1000.AAAA" })
    {
        SCOPED_TRACE (text);
        const auto run = restoreAfterTempo90 (text);
        EXPECT_TRUE (run.finished) << run.how();
        EXPECT_EQ (run.output, "refused 90|(no source)");
    }
}

TEST (Lv2State, HostileStatesAreRefusedOrCut)
{
    for (const auto& c : plinket::test::hostileStates())
    {
        SCOPED_TRACE (c.name);
        const auto run = restoreAfterTempo90 (asLv2 (c.block()));
        EXPECT_TRUE (run.finished) << run.how();
        EXPECT_EQ (run.output, "restored " + plinket::test::summaryAfter (c, "90|(no source)"));
    }
}

} // namespace
