#pragma once

#include <juce_core/juce_core.h>

namespace plinket::tool
{

/** Creates a new, empty, hidden file beside `target` that no other process can have
    claimed, readable like any new file. Returns a null File when the folder refuses it.
*/
juce::File createTemporarySibling (const juce::File& target);

enum class Publication
{
    done,
    targetExists,
    failed
};

/** Renames `temporary` to `target` in one step. Without `replace` an existing target is
    left untouched (even one created a moment ago by someone else).
*/
Publication publish (const juce::File& temporary, const juce::File& target, bool replace);

} // namespace plinket::tool
