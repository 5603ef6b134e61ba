#pragma once

#include "engine/Plinket.h"
#include "plugin/HeldPlayHead.h"
#include "plugin/Realtime.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

/** The plug-in instance: twenty host parameters, the source recording with
    capture from the input and audition to the output, the host's tempo, metre
    and transport, and the saved state.

    The audio thread only runs processBlock. Everything the editor calls that
    touches the source or the audition buffer takes the callback lock, so it
    never runs inside a block; buffers change hands by swap and leave with the
    caller, so the audio thread never allocates or frees.

    A source never changes once made: readers share it by reference count,
    and the callback lock guards only the exchange of the pointer, never a
    copy of the audio. Saving a state with a long source therefore keeps the
    audio thread waiting no longer than a small source does.
*/
class PlinketProcessor final : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int stageWaiting = 0;   // no source; a capture starts on the next transport start
    static constexpr int stageCapturing = 1;
    static constexpr int stageReady = 2;     // a source is installed

    PlinketProcessor();
    ~PlinketProcessor() override;

    //==============================================================================
    // Parameters and settings

    static juce::AudioProcessorValueTreeState::ParameterLayout makeControls();

    /** The parameter's value in its own range. Lock-free; id must be one of the twenty. */
    float value (const juce::String& id) const;

    /** What value() gives, read from a parameter's raw value and the parameter
        itself, for readers that look them up once. */
    static float finiteValue (const std::atomic<float>& rawValue, const juce::RangedAudioParameter& parameter);

    /** Sets a parameter inside one host change gesture; clamps and snaps. Unknown ids do nothing. */
    void setValue (const juce::String& id, float newValue);

    /** The engine's settings for the active pattern, the effective tempo and the metre. */
    plinket::Settings settings() const;

    /** The selection's ends, as fractions of the source. Lock-free. */
    float selectionStart() const { return startControl.get(); }
    float selectionEnd() const { return endControl.get(); }

    /** Sets the active pattern's controls back to their defaults, each in a
        host change gesture of its own. */
    void resetPatternControls();

    /** Any change but `loop` asks the audio thread to stop audition. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Source, capture and audition (message thread)

    void armCapture();

    /** The installed source, shared; null while there is none (waiting for
        or running a capture). */
    std::shared_ptr<const plinket::Source> sharedSource() const;

    /** A copy of the installed source, made outside the callback lock, with
        the version the processor had; no samples while there is none. */
    plinket::Source sourceSnapshot() const;
    void replaceSource (plinket::Source source, bool resetSelection);
    void audition (juce::AudioBuffer<float> buffer, double sampleRate);
    void stopAudition();

    //==============================================================================
    // juce::AudioProcessor

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) PLINKET_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "ZOLV Plinket"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Published for the editor; written by whichever thread owns the change.
    std::atomic<int> stage { stageWaiting };
    std::atomic<double> bpm { 140.0 };
    std::atomic<double> hostSampleRate { 44100.0 };
    std::atomic<int> meterNumerator { 4 };
    std::atomic<int> meterDenominator { 4 };
    std::atomic<bool> hostTempo { false };
    std::atomic<bool> hostTransport { false };
    std::atomic<bool> playing { false };
    std::atomic<float> captureProgress { 0.0f };
    std::atomic<float> auditionProgress { 0.0f };
    std::atomic<std::uint64_t> sourceVersion { 0 };

private:
    void updateHost() PLINKET_NONBLOCKING;
    void capture (const juce::AudioBuffer<float>& block) PLINKET_NONBLOCKING;
    void play (juce::AudioBuffer<float>& block) PLINKET_NONBLOCKING;
    void startCapture() PLINKET_NONBLOCKING;

    /** A parameter looked up once, read and set without searching for its id. */
    struct Control
    {
        const std::atomic<float>* raw = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;

        float get() const { return finiteValue (*raw, *parameter); }
    };

    struct PatternControls
    {
        Control repeats, division, build, acceleration, rhythm;
    };

    static constexpr int patternCount = 3;

    Control control (const juce::String& id);
    static void setValue (const Control& control, float newValue);

    std::shared_ptr<plinket::Source> makeCaptureTarget() const;
    std::pair<std::shared_ptr<const plinket::Source>, std::uint64_t> sourceAndVersion() const;
    void installSource (plinket::Source source);
    void setNotifyingHost (const juce::String& id, float newValue);

    std::shared_ptr<const plinket::Source> currentSource;

    // Where a capture records, owned here alone until the audio thread makes
    // it the source. Each comes from the message thread: the audio thread
    // makes none.
    std::shared_ptr<plinket::Source> captureTarget;
    int capturePosition = 0;

    // The source a completed capture replaced. It may hold the last reference,
    // which the audio thread must not drop: the next caller on another thread
    // that takes the callback lock does. Empty whenever a capture can complete.
    mutable std::shared_ptr<const plinket::Source> retiredSource;

    juce::AudioBuffer<float> auditionBuffer;
    int auditionPosition = -1;

    bool wasPlaying = false;
    HeldPlayHead heldPlayHead;
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> captureRequested { false };

    std::atomic<float>* loopValue = nullptr;
    std::atomic<float>* tempoValue = nullptr;
    Control patternControl, startControl, endControl;
    std::array<PatternControls, patternCount> patternControls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlinketProcessor)
};
