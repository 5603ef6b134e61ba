/*
 * Each audio block passes through three steps: follow the host's transport, tempo and metre,
 * record the input while a capture runs, then mix the audition over the input. The stage decides
 * whether a capture may start, is running or has given way to an installed source. Other threads
 * allocate first, then swap sources, capture targets and audition buffers in under the callback
 * lock; a finished capture moves its target into place without allocating. Parameter changes end
 * an audition through a flag that the next block consumes. The saved state holds the parameters
 * and, when there is a source, its audio as text.
 */
#include "plugin/Processor.h"

#include "plugin/FiniteParameter.h"
#include "plugin/FiniteSamples.h"
#include "plugin/SavedState.h"
#include "plugin/StateXml.h"

#include <cmath>
#include <limits>

namespace
{

// The patterns in the order of the `pattern` choice; each has five controls
// of its own, whose ids are the prefix and the control's name ("roll.build").
constexpr const char* patternPrefixes[] = { "straight.", "roll.", "syncopated." };
constexpr const char* capturedName = "Captured audio";
// Saving adds these two to the state's root; restoring takes them off again before the tree
// reaches the parameters.
const juce::Identifier sourceWavProperty { "sourceWav" };
const juce::Identifier sourceNameProperty { "sourceName" };

// The presence test comes first because the others dereference the tempo. Both limits are
// inclusive, and on refusal updateHost stays with the fallback tempo parameter.
bool isUsableTempo (const juce::Optional<double>& tempo)
{
    return tempo.hasValue() && std::isfinite (*tempo) && *tempo >= 20.0 && *tempo <= 400.0;
}

// A denominator of at least 1 also keeps the division in settings() from dividing by zero.
bool isUsableMeter (const juce::AudioPlayHead::TimeSignature& meter)
{
    return meter.numerator >= 1 && meter.numerator <= 32
           && meter.denominator >= 1 && meter.denominator <= 32;
}

/** A saved value that is NaN, infinite, or too large for a float (it would
    become infinite) restores as the parameter's default: the framework's range
    clamping lets NaN through, and an infinity is no value anybody saved. */
void defaultNonFiniteValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier valueProperty { "value" };

    for (auto child : tree)
    {
        // Children whose id matches no parameter stay as they are.
        auto* parameter = parameters.getParameter (child["id"].toString());

        if (parameter == nullptr || ! child.hasProperty (valueProperty))
            continue;

        // Read as a double, a saved 1e39 is still finite here and can be compared with the float
        // limit; as a float it would already be infinite.
        const auto saved = (double) child[valueProperty];

        // The comparison is negated because NaN fails every comparison, so this one test catches
        // NaN as well as values out of range. The default is stored normalised while the tree
        // holds values in the parameter's own range, hence the conversion.
        if (! (std::abs (saved) <= (double) std::numeric_limits<float>::max()))
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}

} // namespace

//==============================================================================
PlinketProcessor::PlinketProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Plinket", makeControls())
{
    // Pointers looked up once here spare the audio thread a search by id in each block.
    loopValue = parameters.getRawParameterValue ("loop");
    tempoValue = parameters.getRawParameterValue ("tempo");
    patternControl = control ("pattern");
    startControl = control ("start");
    endControl = control ("end");

    // The index into patternControls is the value of the `pattern` choice, so both must keep the
    // order of patternPrefixes.
    for (size_t pattern = 0; pattern < patternControls.size(); ++pattern)
    {
        const juce::String prefix (patternPrefixes[pattern]);
        patternControls[pattern] = { control (prefix + "repeats"), control (prefix + "division"), control (prefix + "build"),
                                     control (prefix + "acceleration"), control (prefix + "rhythm") };
    }

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameters.addParameterListener (withId->paramID, this);
}

PlinketProcessor::~PlinketProcessor()
{
    // Mirrors the registration in the constructor, while `parameters` still exists to be told.
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameters.removeParameterListener (withId->paramID, this);
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout PlinketProcessor::makeControls()
{
    // Static, because it runs in the constructor's initialiser list before the members declared
    // after `parameters` exist. Five shared controls and five for each of three patterns make the
    // twenty.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The skew of 1 makes each range linear; the step is what values snap to.
    auto addFloat = [&layout] (const juce::String& id, const juce::String& name, float minimum, float maximum, float step, float defaultValue)
    {
        layout.add (std::make_unique<plinket::FiniteFloatParameter> (juce::ParameterID { id, 1 },
                                                                     name,
                                                                     juce::NormalisableRange<float> (minimum, maximum, step, 1.0f, false),
                                                                     defaultValue));
    };

    layout.add (std::make_unique<plinket::FiniteChoiceParameter> (juce::ParameterID { "pattern", 1 },
                                                                  "Pattern",
                                                                  juce::StringArray { "Straight", "Roll", "Syncopated" },
                                                                  0));
    layout.add (std::make_unique<plinket::FiniteBoolParameter> (juce::ParameterID { "loop", 1 }, "Loop", false));
    addFloat ("tempo", "Fallback tempo", 40.0f, 240.0f, 1.0f, 140.0f);
    // The ranges keep the start one step below 1 and the end one step above 0; they do not order
    // the two against each other.
    addFloat ("start", "Selection start", 0.0f, 0.9999f, 0.0001f, 0.0f);
    addFloat ("end", "Selection end", 0.0001f, 1.0f, 0.0001f, 0.25f);

    // In the order of patternPrefixes: straight 2, roll 6, syncopated 3.
    const float defaultRepeats[] = { 2.0f, 6.0f, 3.0f };

    for (int pattern = 0; pattern < patternCount; ++pattern)
    {
        const juce::String prefix (patternPrefixes[pattern]);
        // Dropping the dot turns "roll." into "roll", for display names such as "roll repeats".
        const auto word = prefix.dropLastCharacters (1);

        addFloat (prefix + "repeats", word + " repeats", 1.0f, 12.0f, 1.0f, defaultRepeats[pattern]);
        // Holds an index from 0 to 3, which settings() turns into 4, 8, 16 or 32; the default 1
        // means 8.
        addFloat (prefix + "division", word + " timing", 0.0f, 3.0f, 1.0f, 1.0f);
        addFloat (prefix + "build", word + " build", 0.0f, 100.0f, 1.0f, 30.0f);
        addFloat (prefix + "acceleration", word + " acceleration", 0.0f, 100.0f, 1.0f, 60.0f);
        addFloat (prefix + "rhythm", word + " rhythm", 0.0f, 2.0f, 1.0f, 0.0f);
    }

    return layout;
}

// The id must exist, since Control::get dereferences both pointers; the assertion tells only in
// debug builds.
PlinketProcessor::Control PlinketProcessor::control (const juce::String& id)
{
    auto* parameter = parameters.getParameter (id);
    jassert (parameter != nullptr);
    return { parameters.getRawParameterValue (id), parameter };
}

float PlinketProcessor::value (const juce::String& id) const
{
    return finiteValue (*parameters.getRawParameterValue (id), *parameters.getParameter (id));
}

float PlinketProcessor::finiteValue (const std::atomic<float>& rawValue, const juce::RangedAudioParameter& parameter)
{
    // Loaded once, so the value tested is the value returned even if another thread writes in
    // between.
    const auto raw = rawValue.load();

    if (std::isfinite (raw))
        return raw;

    // The parameters refuse non-finite values; should one get in all the same,
    // readers that turn values into counts and sample positions get the default.
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

void PlinketProcessor::setValue (const juce::String& id, float newValue)
{
    // The raw pointer may stay null because the setter below never reads it.
    if (auto* parameter = parameters.getParameter (id))
        setValue ({ nullptr, parameter }, newValue);
}

void PlinketProcessor::setValue (const Control& control, float newValue)
{
    // Refused before the gesture opens, so neither the host nor a listener hears of it.
    if (! std::isfinite (newValue))
        return;

    auto& parameter = *control.parameter;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (newValue));
    parameter.endChangeGesture();
}

void PlinketProcessor::resetPatternControls()
{
    // The clamp keeps the array index within the three patterns. Only the active pattern is reset:
    // with roll active, its repeats return to 6 and the other two patterns keep theirs.
    const auto& active = patternControls[(size_t) juce::jlimit (0, patternCount - 1, (int) patternControl.get())];

    for (const auto* c : { &active.repeats, &active.division, &active.build, &active.acceleration, &active.rhythm })
        setValue (*c, c->parameter->convertFrom0to1 (c->parameter->getDefaultValue()));
}

plinket::Settings PlinketProcessor::settings() const
{
    const auto pattern = juce::jlimit (0, patternCount - 1, (int) patternControl.get());
    const auto& controls = patternControls[(size_t) pattern];

    plinket::Settings result;
    result.pattern = pattern;
    result.repeats = (int) controls.repeats.get();
    // Shifting 4 by the index doubles it per step: 0 gives 4, 1 gives 8, 3 gives 32. The clamp
    // bounds the shift.
    result.division = 4 << juce::jlimit (0, 3, (int) controls.division.get());
    result.rhythm = (int) controls.rhythm.get();
    result.build = controls.build.get();
    result.acceleration = controls.acceleration.get();
    // The tempo that updateHost last published: the host's when usable, else the fallback
    // parameter's. Before the first block it is the initial 140.
    result.bpm = bpm.load();
    // Counts quarter notes per bar: 6/8 gives 6 * 4 / 8 = 3, and 7/8 gives 3.5, which the double
    // 4.0 keeps from being cut to 3.
    result.beatsPerBar = meterNumerator.load() * 4.0 / meterDenominator.load();
    return result;
}

void PlinketProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Automation can bring this call on the audio thread, so it only raises a flag for
    // processBlock. `loop` is exempt because play() reads it afresh each time the buffer ends.
    if (parameterID != "loop")
        stopRequested = true;
}

//==============================================================================
// One second of silence at the host's rate, for the next capture to fill.
std::shared_ptr<plinket::Source> PlinketProcessor::makeCaptureTarget() const
{
    const auto rate = hostSampleRate.load();
    // At 48000 Hz this is 48000 samples. The upper limit keeps the rounding within an int, and a
    // non-finite rate yields a single sample, so the length is never zero.
    const auto samples = std::isfinite (rate) ? juce::roundToInt (juce::jlimit (1.0, 1.0e9, rate)) : 1;

    auto target = std::make_shared<plinket::Source>();
    // At least one channel, even without an input; capture() then fills it with silence.
    target->audio.setSize (juce::jmax (1, getTotalNumInputChannels()), samples);
    target->audio.clear();
    target->name = capturedName;
    return target;
}

void PlinketProcessor::armCapture()
{
    // Allocated before the lock is taken. Locals declared ahead of the lock are destroyed after
    // it, so the old target and the retired source are freed without holding up the audio thread.
    auto fresh = makeCaptureTarget();
    std::shared_ptr<const plinket::Source> retired;

    const juce::ScopedLock lock (getCallbackLock());
    auditionPosition = -1;
    playing = false;
    capturePosition = 0;
    captureProgress = 0.0f;
    std::swap (captureTarget, fresh);
    // Empties retiredSource, so that the coming capture can move the replaced source into it
    // without releasing anything.
    std::swap (retiredSource, retired);
    // Without a host position no transport start can be seen, so the next block begins the
    // capture. Otherwise it waits for a start; a transport already running must stop first.
    captureRequested = ! hostTransport.load();
    // The previous source stays in currentSource until a capture replaces it, but leaving
    // stageReady hides it from readers.
    stage = stageWaiting;
    ++sourceVersion;
}

// Under the lock only pointers change hands; whatever this caller releases
// (a source a capture replaced) goes once the lock is let go.
std::pair<std::shared_ptr<const plinket::Source>, std::uint64_t> PlinketProcessor::sourceAndVersion() const
{
    std::pair<std::shared_ptr<const plinket::Source>, std::uint64_t> result;
    std::shared_ptr<const plinket::Source> retired;

    const juce::ScopedLock lock (getCallbackLock());
    // Read under the same lock as the pointer, so the two belong together.
    result.second = sourceVersion.load();

    if (stage.load() == stageReady)
        result.first = currentSource;

    std::swap (retiredSource, retired);
    return result;
}

std::shared_ptr<const plinket::Source> PlinketProcessor::sharedSource() const
{
    return sourceAndVersion().first;
}

plinket::Source PlinketProcessor::sourceSnapshot() const
{
    const auto [shared, version] = sourceAndVersion();
    plinket::Source snapshot;

    // The deep copy happens after the lock is released; the shared pointer keeps the source alive
    // meanwhile.
    if (shared != nullptr)
        snapshot = *shared;

    // Replaces the version copied with the source, and gives an empty snapshot one too.
    snapshot.version = version;
    return snapshot;
}

void PlinketProcessor::replaceSource (plinket::Source source, bool resetSelection)
{
    // Measured before the source is moved away below.
    const auto duration = source.audio.getNumSamples() / juce::jmax (source.sampleRate, 1.0);

    installSource (std::move (source));

    if (resetSelection)
    {
        setValue ("start", 0.0f);
        // Selects the first quarter of a second: a 2 s source gives 0.125, while a 0.1 s source
        // would give 2.5 and is clamped to the whole. The floor of 0.001 keeps an empty source
        // from dividing by zero.
        setValue ("end", juce::jlimit (0.0001f, 1.0f, (float) (0.25 / juce::jmax (duration, 0.001))));
    }
}

void PlinketProcessor::installSource (plinket::Source source)
{
    // Must come before the source turns const and shared, after which nobody may alter it.
    plinket::replaceNonFinite (source.audio);

    const auto usable = source.audio.getNumSamples() > 0 && source.audio.getNumChannels() > 0;
    std::shared_ptr<const plinket::Source> incoming;

    if (usable)
        incoming = std::make_shared<const plinket::Source> (std::move (source));

    // An empty source puts the processor back to waiting, where the next
    // transport start captures; a completed capture has used up its target.
    // A fresh one, made here because the audio thread must not allocate,
    // keeps every capture one second long.
    auto fresh = makeCaptureTarget();
    std::shared_ptr<const plinket::Source> retired;

    // What leaves (the previous source and capture target) is released with
    // these locals, after the lock.
    const juce::ScopedLock lock (getCallbackLock());
    auditionPosition = -1;
    playing = false;
    capturePosition = 0;
    // For an unusable source `incoming` is null, so this also removes the current one.
    std::swap (currentSource, incoming);
    std::swap (captureTarget, fresh);
    std::swap (retiredSource, retired);
    // Cancels a capture armed earlier, which would otherwise start once the stage is waiting
    // again.
    captureRequested = false;
    stage = usable ? stageReady : stageWaiting;
    ++sourceVersion;
}

void PlinketProcessor::audition (juce::AudioBuffer<float> buffer, double sampleRate)
{
    if (buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0)
        return;

    // Done on the caller's thread before the lock, so the scan delays no block.
    plinket::replaceNonFinite (buffer);

    const juce::ScopedLock lock (getCallbackLock());

    // Playback does not resample, so a buffer at another rate is dropped: 44100 against 48000 is
    // refused. Negated, the test refuses a NaN rate too.
    if (! (std::abs (sampleRate - hostSampleRate.load()) <= 0.1))
        return;

    // The old buffer leaves in the by-value parameter, which is destroyed after the lock.
    std::swap (buffer, auditionBuffer);
    auditionPosition = 0;
    auditionProgress = 0.0f;
    playing = true;
    // Drops a stop left by earlier parameter changes, which would end this audition in the next
    // block.
    stopRequested = false;
}

void PlinketProcessor::stopAudition()
{
    const juce::ScopedLock lock (getCallbackLock());
    // -1 marks the audition as idle; the buffer itself stays until the next one replaces it.
    auditionPosition = -1;
    playing = false;
    auditionProgress = 0.0f;
}

//==============================================================================
void PlinketProcessor::prepareToPlay (double sampleRate, int)
{
    // Stored first because makeCaptureTarget takes its length from it.
    hostSampleRate = sampleRate;
    auto fresh = makeCaptureTarget();
    std::shared_ptr<const plinket::Source> retired;

    const juce::ScopedLock lock (getCallbackLock());
    std::swap (captureTarget, fresh);
    std::swap (retiredSource, retired);
    capturePosition = 0;
    auditionPosition = -1;
    playing = false;
    // A transport already running at the first block then counts as a start.
    wasPlaying = false;

    // A running capture was recording into the target just swapped out, so it is abandoned. An
    // installed source stays.
    if (stage.load() == stageCapturing)
        stage = stageWaiting;

    stopRequested = false;
}

void PlinketProcessor::releaseResources()
{
    stopAudition();
}

bool PlinketProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Equal sets mean mono to mono or stereo to stereo; a disabled input does not match and is
    // refused.
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    return input == output
           && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

//==============================================================================
void PlinketProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) PLINKET_NONBLOCKING
{
    juce::ScopedNoDenormals noDenormals;

    // A plain load first: the exchange is a locked instruction, worth paying
    // only when a request is pending.
    if (stopRequested.load (std::memory_order_relaxed) && stopRequested.exchange (false))
    {
        auditionPosition = -1;
        playing = false;
    }

    // The order matters: updateHost may start a capture that should include this very block, and
    // capture must read the input before play adds the audition to it.
    updateHost();
    capture (buffer);
    play (buffer);
}

void PlinketProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    // An LV2 host reports the transport when it changes, not in every block.
    if (wrapperType == wrapperType_LV2 && newPlayHead != nullptr)
    {
        // Taking a new head also forgets the position kept from the old one.
        heldPlayHead.hold (newPlayHead);
        juce::AudioProcessor::setPlayHead (&heldPlayHead);
        return;
    }

    juce::AudioProcessor::setPlayHead (newPlayHead);
}

void PlinketProcessor::updateHost() PLINKET_NONBLOCKING
{
    auto hasPosition = false;
    auto playingNow = false;
    auto usableTempo = false;
    // Starts from the fallback each block, so a host that stops reporting a usable tempo is not
    // followed any longer. The metre differs: the last usable one is kept.
    auto effectiveBpm = (double) tempoValue->load (std::memory_order_relaxed);

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            hasPosition = true;
            playingNow = position->getIsPlaying();

            const auto tempo = position->getBpm();
            usableTempo = isUsableTempo (tempo);

            if (usableTempo)
                effectiveBpm = *tempo;

            if (const auto meter = position->getTimeSignature(); meter.hasValue() && isUsableMeter (*meter))
            {
                meterNumerator.store (meter->numerator, std::memory_order_relaxed);
                meterDenominator.store (meter->denominator, std::memory_order_relaxed);
            }
        }
    }

    // Each value stands alone for its readers, so relaxed stores do: they cost
    // a plain move where the default ordering costs a locked exchange per block.
    hostTransport.store (hasPosition, std::memory_order_relaxed);
    hostTempo.store (usableTempo, std::memory_order_relaxed);
    bpm.store (effectiveBpm, std::memory_order_relaxed);

    if (stage.load() == stageWaiting)
    {
        // Only the change from stopped to playing starts a capture. The request branch serves
        // hosts that had no transport when the capture was armed.
        if (playingNow && ! wasPlaying)
            startCapture();
        else if (captureRequested.load (std::memory_order_relaxed) && captureRequested.exchange (false))
            startCapture();
    }

    // Stopping the transport midway discards the take. A capture begun on request with the
    // transport stopped is not affected, since wasPlaying is false.
    if (hasPosition && ! playingNow && wasPlaying && stage.load() == stageCapturing)
    {
        stage = stageWaiting;
        capturePosition = 0;
        captureProgress = 0.0f;
    }

    // Updated last, because both tests above compare with the previous block.
    wasPlaying = playingNow;
}

void PlinketProcessor::startCapture() PLINKET_NONBLOCKING
{
    // Ends any audition and rewinds the target. Leftovers of an abandoned take do no harm, as a
    // capture completes only after overwriting the full length.
    auditionPosition = -1;
    playing = false;
    capturePosition = 0;
    captureProgress = 0.0f;
    stage = stageCapturing;
}

void PlinketProcessor::capture (const juce::AudioBuffer<float>& block) PLINKET_NONBLOCKING
{
    // The target is null after a completed capture until another thread supplies the next.
    if (stage.load() != stageCapturing || captureTarget == nullptr)
        return;

    auto& recording = captureTarget->audio;
    const auto length = recording.getNumSamples();

    if (length == 0)
        return;

    // Takes no more than the room left: with 47872 of 48000 samples filled, a block of 512 gives
    // 128 and the rest is ignored.
    const auto n = juce::jmin (length - capturePosition, block.getNumSamples());
    const auto blockChannels = block.getNumChannels();

    if (n > 0)
    {
        for (int channel = 0; channel < recording.getNumChannels(); ++channel)
        {
            if (blockChannels == 0)
            {
                recording.clear (channel, capturePosition, n);
                continue;
            }

            // A target with more channels than the block repeats the block's last one, so mono
            // input fills both sides of a stereo recording.
            recording.copyFrom (channel, capturePosition, block, juce::jmin (channel, blockChannels - 1), 0, n);

            // The host may feed in anything; the source, once made, is never
            // touched again, so non-finite samples are kept out as they come.
            auto* samples = recording.getWritePointer (channel, capturePosition);

            for (int i = 0; i < n; ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
        }
    }

    capturePosition += n;
    captureProgress = (float) capturePosition / (float) length;

    if (capturePosition >= length)
    {
        // Set while the target is still writable; it becomes a const source below.
        captureTarget->sampleRate = hostSampleRate.load();

        // Moves only: the replaced source may hold its last reference, and
        // waits in retiredSource (empty, as whenever a capture target is
        // there) for another thread to release it.
        retiredSource = std::move (currentSource);
        currentSource = std::move (captureTarget);
        stage = stageReady;
        ++sourceVersion;
    }
}

void PlinketProcessor::play (juce::AudioBuffer<float>& block) PLINKET_NONBLOCKING
{
    // Not zero past the check below, so every pass of the loop advances and the progress can be
    // divided by it.
    const auto length = auditionBuffer.getNumSamples();

    if (auditionPosition < 0 || length == 0)
        return;

    const auto blockLength = block.getNumSamples();
    const auto blockChannels = block.getNumChannels();
    const auto auditionChannels = auditionBuffer.getNumChannels();
    const auto audible = auditionChannels > 0 && ! auditionBuffer.hasBeenCleared();

    // Works in pieces so a short buffer can wrap within a block: looping 300 samples through a
    // block of 1024 takes pieces of 300, 300, 300 and 124, and leaves the position at 124.
    for (int offset = 0; offset < blockLength;)
    {
        const auto n = juce::jmin (length - auditionPosition, blockLength - offset);

        // Adds to the input already in the block instead of replacing it. A silent audition skips
        // the mixing but still advances, so its progress and end come on time.
        if (audible && n > 0)
            for (int channel = 0; channel < blockChannels; ++channel)
                block.addFrom (channel, offset, auditionBuffer, juce::jmin (channel, auditionChannels - 1), auditionPosition, n);

        auditionPosition += n;

        if (auditionPosition >= length)
        {
            // Switching loop off therefore lets the current pass finish. The remainder of the
            // block keeps the plain input.
            if (loopValue->load() <= 0.5f)
            {
                auditionPosition = -1;
                playing = false;
                auditionProgress = 1.0f;
                return;
            }

            auditionPosition = 0;
        }

        offset += n;
    }

    auditionProgress.store ((float) auditionPosition / (float) length, std::memory_order_relaxed);
}

//==============================================================================
void PlinketProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    // Holding the shared pointer lets the encoding run without the callback lock.
    if (const auto source = sharedSource())
    {
        const auto wav = plinket::encodeSourceWav (*source);

        // If encoding yields nothing, the parameters are saved alone.
        if (wav.isNotEmpty())
        {
            state.setProperty (sourceWavProperty, wav, nullptr);
            state.setProperty (sourceNameProperty, source->name, nullptr);
        }
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PlinketProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > plinket::maxStateBytes)
        return;

    // Not getXmlFromBinary: JUCE's XML parser recurses per level and per entity.
    const auto xml = plinket::readStateXml (data, sizeInBytes);

    // A state with another root tag is ignored whole, leaving parameters and source as they were.
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    auto source = plinket::decodeSourceWav (tree[sourceWavProperty].toString(), tree[sourceNameProperty].toString());

    // Removed once decoded; left in, the audio text would live on in the parameter tree and be
    // saved again even after the source was gone.
    tree.removeProperty (sourceWavProperty, nullptr);
    tree.removeProperty (sourceNameProperty, nullptr);
    // Must precede replaceState, which hands the values to the parameters.
    defaultNonFiniteValues (tree, parameters);
    parameters.replaceState (tree);

    // Runs for a state without audio as well: a source without samples clears the current one and
    // returns to waiting.
    installSource (std::move (source));
}
