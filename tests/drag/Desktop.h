#pragma once

// What the drag and end-to-end tests do on the (virtual) X display: drive the
// real pointer with xdotool, keep JUCE's message loop running while they wait,
// and run the drop-target tool and read what it recorded.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace desktop
{
// Runs the message loop until the condition holds or the time is up; returns
// the condition's last value.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the message loop for a while, so that the X server, JUCE and the other
// processes have settled.
void pump (int ms);

// Runs the message loop as a host's loop runs, asleep until something
// happens, where pump() naps a millisecond at a time and looks again: what
// the thread costs while it runs is then the window's, not the loop's.
void pumpAsAHost (int ms);

// Real pointer input through the XTEST extension, in screen pixels. Each call
// pumps the message loop briefly afterwards.
void movePointer (juce::Point<int> screenPosition);
void pressButton();
void releaseButton();
void click (juce::Point<int> screenPosition);

// Moves and releases in one go, with no time in between for anyone to react.
void releaseAt (juce::Point<int> screenPosition);

// Presses and releases a key, named as X names its keysym ("Escape").
void typeKey (const juce::String& keysym);

// Presses at `from`, moves there in steps and releases at `to`.
void dragPointer (juce::Point<int> from, juce::Point<int> to);

// A line-based "key<TAB>value" record written by a helper process.
struct Record
{
    juce::File file;

    juce::StringArray lines() const;
    juce::StringArray values (const juce::String& key) const;
    bool has (const juce::String& key) const { return ! values (key).isEmpty(); }
};

// One run of the drop-target tool (tests/drag/DropTarget.cpp), stopped on
// destruction.
class DropTool
{
public:
    // A window at `area` that accepts file drops.
    static std::unique_ptr<DropTool> target (juce::Rectangle<int> area);

    // A plug that stands in for the web view; `windowId` is set once it runs.
    static std::unique_ptr<DropTool> plug();

    ~DropTool();

    Record record;
    unsigned long windowId = 0;

private:
    DropTool() = default;
    bool start (const juce::StringArray& arguments);

    juce::TemporaryFile recordFile { ".txt" };
    juce::ChildProcess process;
};

// Where the X server has a window's top left corner on the screen, as it is
// now; nothing when there is no such window.
std::optional<juce::Point<int>> screenPositionOf (unsigned long window);

// What the X server says of a window and its children (their stacking,
// mapping and areas) and of the pointer: for the message of a failed test.
juce::String describeWindows (unsigned long window);

// Saves a PNG of the whole screen when PLINKET_SCREENSHOTS names a folder.
void screenshot (const juce::String& name);
} // namespace desktop

namespace juce
{
// Readable failure messages in the tests.
inline void PrintTo (const String& text, std::ostream* out) { *out << '"' << text << '"'; }
inline void PrintTo (const StringArray& texts, std::ostream* out) { *out << "[" << texts.joinIntoString (" | ") << "]"; }
} // namespace juce
