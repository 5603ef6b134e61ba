#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

/** The page's commands that have arrived but not yet run.

    A page can post far faster than the editor runs commands (each one may
    end in a tick that formats and sends the whole state), so commands wait
    here until the message loop comes round, and a command that only brings a
    newer value for the one just before it (another "set" of the same
    parameter, another "resize") takes that one's place. The queue never holds
    more than `capacity` commands: when it is full the owner runs them first. */
class CommandQueue
{
public:
    static constexpr size_t capacity = 64;

    CommandQueue();

    /** Adds a command, or merges it into the last. False, with nothing
        added, when the queue is full. Anything that is not an object is no
        command and is dropped. */
    bool push (const juce::var& command);

    /** Every waiting command, oldest first; the queue is then empty. */
    std::vector<juce::var> takeAll();

    size_t size() const noexcept { return commands.size(); }
    bool isEmpty() const noexcept { return commands.empty(); }

private:
    std::vector<juce::var> commands;
};
