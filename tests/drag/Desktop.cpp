/*
 * Acts on the X display by running command-line tools as child processes, and keeps JUCE's message
 * loop turning between them. Pointer and key functions go through xdotool(), which pumps after
 * each command so that the resulting events are handled. A DropTool starts the helper with a fresh
 * record file; its factories then poll that file through Record until the helper reports that it
 * is up. Waiting for a tool to exit blocks the calling thread, so no messages are dispatched
 * during that time.
 */
#include "Desktop.h"

#ifndef PLINKET_DROP_TOOL
 #error "PLINKET_DROP_TOOL must name the drop-target executable"
#endif

namespace juce
{
// JUCE's own step of its message loop. The plug-in's code is built without
// modal loops, so MessageManager::runDispatchLoopUntil is not there to call.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace desktop
{
namespace
{
// Stream flags of 0 ask for none of the child's output, so there is nothing to drain before
// waiting for it.
bool runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

// What a tool printed, if it ran and succeeded.
std::optional<juce::String> outputOf (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return {};

    // Read before waiting: a child that prints more than the pipe holds would otherwise block on
    // its output and never exit.
    auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (10000) || process.getExitCode() != 0)
        return {};

    return output;
}

// The tool's result is ignored, so a failed command shows up only as input that had no effect.
void xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    runTool (command);
    pump (60);
}
} // namespace

// The condition is tested before anything is dispatched, so one that already holds returns at
// once.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        // One last look, as the condition may have come true since the loop tested it.
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void pump (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

void pumpAsAHost (int ms)
{
    // The callback is empty because the timer's message alone is enough to end a blocking
    // dispatch.
    struct Wake final : juce::Timer
    {
        void timerCallback() override {}
    };

    // With nothing else to do, the loop still wakes now and then to look at the time.
    Wake wake;
    wake.startTimer (100);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    // The time is checked only between messages, so an idle call can overrun by about one timer
    // period: 250 ms may take 300.
    while (juce::Time::getMillisecondCounter() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

void movePointer (juce::Point<int> p) { xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) }); }
void pressButton() { xdotool ({ "mousedown", "1" }); }
void releaseButton() { xdotool ({ "mouseup", "1" }); }

// One xdotool process does both; calling movePointer first would pump for 60 ms before the
// release.
void releaseAt (juce::Point<int> p) { xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y), "mouseup", "1" }); }

void typeKey (const juce::String& keysym) { xdotool ({ "key", keysym }); }

void click (juce::Point<int> p)
{
    movePointer (p);
    pressButton();
    releaseButton();
}

void dragPointer (juce::Point<int> from, juce::Point<int> to)
{
    movePointer (from);
    pressButton();

    // A drop target answers each position before it accepts: several steps,
    // and a few over the target itself, give it the time to.
    constexpr int steps = 8;

    // Multiplying before dividing makes the last step land on `to`: over 100 pixels the offsets
    // run from 12 to exactly 100, where 100 / 8 * 8 would stop at 96.
    for (int i = 1; i <= steps; ++i)
        movePointer (from + (to - from) * i / steps);

    for (int i = 0; i < 5; ++i)
    {
        // The offsets 1, 2, 3, 1, 2 make each move a real change of position, so that motion
        // events keep coming.
        movePointer (to + juce::Point<int> (i % 3 + 1, 0));
        pump (50);
    }

    // Back to the exact point, since the loop ended two pixels beside it.
    movePointer (to);
    releaseButton();
}

std::optional<juce::Point<int>> screenPositionOf (unsigned long window)
{
    const auto output = outputOf ({ "xdotool", "getwindowgeometry", "--shell", juce::String (window) });

    if (! output)
        return {};

    juce::StringArray lines;
    lines.addLines (*output);
    std::optional<int> left, top;

    for (const auto& line : lines)
    {
        if (line.startsWith ("X="))
            left = line.substring (2).getIntValue();
        else if (line.startsWith ("Y="))
            top = line.substring (2).getIntValue();
    }

    if (! left || ! top)
        return {};

    return juce::Point<int> { *left, *top };
}

juce::String describeWindows (unsigned long window)
{
    juce::String text;

    for (const auto& command : { juce::StringArray { "xwininfo", "-tree", "-id", juce::String (window) },
                                 juce::StringArray { "xwininfo", "-children", "-all", "-id", juce::String (window) },
                                 juce::StringArray { "xdotool", "getmouselocation", "--shell" } })
        text << "\n$ " << command.joinIntoString (" ") << "\n" << outputOf (command).value_or ("(failed)\n");

    return text;
}

// Reads the file afresh on each call, so polling sees lines as the helper adds them.
juce::StringArray Record::lines() const
{
    juce::StringArray result;
    result.addLines (file.loadFileAsString());
    result.removeEmptyStrings();
    return result;
}

// A line without a tab counts as a key with an empty value, which is enough for has().
juce::StringArray Record::values (const juce::String& key) const
{
    juce::StringArray result;

    for (auto& line : lines())
        if (line.upToFirstOccurrenceOf ("\t", false, false) == key)
            result.add (line.fromFirstOccurrenceOf ("\t", false, false));

    return result;
}

std::unique_ptr<DropTool> DropTool::target (juce::Rectangle<int> area)
{
    std::unique_ptr<DropTool> tool (new DropTool());

    // The empty second argument keeps the place where start() puts the record's path. On failure
    // or timeout the tool goes out of scope and its destructor stops the process.
    if (! tool->start ({ "target", "", juce::String (area.getX()), juce::String (area.getY()),
                         juce::String (area.getWidth()), juce::String (area.getHeight()) })
        || ! pumpUntil ([&] { return tool->record.has ("ready"); }))
        return nullptr;

    // The window manager-less server needs a moment before the new window
    // is found under the pointer.
    pump (100);
    return tool;
}

std::unique_ptr<DropTool> DropTool::plug()
{
    std::unique_ptr<DropTool> tool (new DropTool());

    if (! tool->start ({ "plug", "" }) || ! pumpUntil ([&] { return tool->record.has ("plug"); }))
        return nullptr;

    // Index 0 exists because the wait above ended on has ("plug").
    tool->windowId = (unsigned long) tool->record.values ("plug")[0].getLargeIntValue();
    return tool;
}

bool DropTool::start (const juce::StringArray& arguments)
{
    record.file = recordFile.getFile();
    // Nothing left from before may be taken for this run's output.
    record.file.deleteFile();

    juce::StringArray command { PLINKET_DROP_TOOL };
    command.addArray (arguments);
    // Index 0 is the executable and 1 the mode, so 2 is the caller's empty placeholder.
    command.set (2, record.file.getFullPathName());
    return process.start (command, 0);
}

DropTool::~DropTool()
{
    if (process.isRunning())
        process.kill();

    // Gives the process time to end before the members go, among them recordFile, which deletes
    // its file.
    process.waitForProcessToFinish (2000);
}

void screenshot (const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("PLINKET_SCREENSHOTS", {});

    if (folder.isEmpty())
        return;

    juce::File (folder).createDirectory();
    runTool ({ "import", "-window", "root", juce::File (folder).getChildFile (name + ".png").getFullPathName() });
}
} // namespace desktop
