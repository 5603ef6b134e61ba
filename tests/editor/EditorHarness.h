#pragma once

#include "editor/Editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

/** A real processor with a real editor built without its web view; every event
    meant for the page is recorded. */
struct EditorHarness
{
    EditorHarness();
    ~EditorHarness();

    /** Sends a command given as JSON text, or as a ready-made payload. */
    void send (const char* json) { send (juce::String (json)); }
    void send (const juce::String& json);
    void send (const juce::var& payload);

    /** Posts a bridge message as the page does: its text is read as the web
        view reads it and a command is queued as the web view hands it over.
        Like the page, it waits for the next tick (or the message loop). */
    void post (const juce::String& messageText);

    /** Records every event in `events`; a payload sent as JSON text is read
        back from that text, as the page reads it. */
    PlinketEditor::EventTap recorder();

    void tick() { editor->timerCallback(); }

    /** Ticks until no render or load is in flight and the last tick found none. */
    void settle();

    /** Installs a source in the processor (as a load does) and renders it. */
    void installSource (double seconds, double sampleRate = 48000.0, int channels = 1);

    int count (const juce::String& eventId) const;
    juce::var lastState() const;
    juce::var lastEvent (const juce::String& eventId) const;
    void clearEvents() { events.clear(); }

    float value (const juce::String& id) const { return processor.value (id); }

    PlinketProcessor processor;
    std::vector<std::pair<juce::String, juce::var>> events;
    std::unique_ptr<PlinketEditor> editor;
};

/** Builds a payload object from key/value pairs, in order. */
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties);

/** A source of a 220 Hz tone at half scale. */
plinket::Source toneSource (double seconds, double sampleRate, int channels);

/** Records what a host sees of the processor's parameters: "begin id",
    "set id" and "end id", in order. */
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog (juce::AudioProcessor& p);
    ~HostLog() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    juce::String idOf (int index) const;

    juce::AudioProcessor& processor;
    std::vector<juce::String> entries;
};

/** A directory under the system's temp folder, removed with everything in it. */
struct TempFolder
{
    TempFolder();
    ~TempFolder();

    juce::File dir;
};
