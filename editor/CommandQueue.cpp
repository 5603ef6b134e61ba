#include "editor/CommandQueue.h"

namespace
{
/** Commands whose effect is the newest value alone, and the property that
    says which thing they set. Only these merge: any other command (a gesture
    starting or ending, a listen, an export) runs as often as it came. */
struct Mergeable
{
    const char* type;
    const char* key;  // nullptr: one thing of that type
};

constexpr Mergeable mergeable[] {
    { "set", "id" },
    { "resize", nullptr },
    { "dragVisibility", nullptr },
    { "dragZone", "zone" },
};

bool replaces (const juce::var& newer, const juce::var& older)
{
    const auto type = newer["type"];

    if (! type.isString() || ! older["type"].isString() || type.toString() != older["type"].toString())
        return false;

    for (const auto& m : mergeable)
        if (type.toString() == m.type)
            return m.key == nullptr || newer[m.key].equalsWithSameType (older[m.key]);

    return false;
}
} // namespace

CommandQueue::CommandQueue()
{
    commands.reserve (capacity);
}

bool CommandQueue::push (const juce::var& command)
{
    if (command.getDynamicObject() == nullptr)
        return true;

    if (! commands.empty() && replaces (command, commands.back()))
    {
        commands.back() = command;
        return true;
    }

    if (commands.size() >= capacity)
        return false;

    commands.push_back (command);
    return true;
}

std::vector<juce::var> CommandQueue::takeAll()
{
    std::vector<juce::var> taken;
    taken.reserve (capacity);
    taken.swap (commands);
    return taken;
}
