/*
 * Takes commands sent by the page and turns them into resizes, gestures, parameter changes,
 * captures, loads, previews and exports. A payload waits in queuedCommands until
 * runQueuedCommands, reached from receiveCommand, the async update or the timer, hands it to
 * runCommand. That method's result says whether a tick should follow the batch; the tick then
 * collects finished work, starts renders and publishes the state. openGestures ties begin, set and
 * end together: it decides how changeParameter writes a value, and tick starts no render until it
 * is empty.
 */
#include "editor/Editor.h"

#include <cmath>

namespace
{
// Strings and booleans are refused here, because juce::var would otherwise convert them to a
// number without complaint.
bool isNumber (const juce::var& v)
{
    return v.isDouble() || v.isInt() || v.isInt64();
}

/** Rounds to the nearest integer, halves to even (the default rounding mode). */
double roundHalfEven (double v)
{
    return std::nearbyint (v);
}
} // namespace

void PlinketEditor::receiveCommand (const juce::var& payload)
{
    queueCommand (payload);
    runQueuedCommands();
}

void PlinketEditor::queueCommand (const juce::var& payload)
{
    // When push refuses the payload, the waiting commands are run first to make room for it.
    if (! queuedCommands.push (payload))
    {
        runQueuedCommands();
        queuedCommands.push (payload);
    }

    // Several triggers before the callback fires are merged into one, so a burst costs one
    // wake-up.
    if (! queuedCommands.isEmpty())
        triggerAsyncUpdate();
}

void PlinketEditor::handleAsyncUpdate()
{
    runQueuedCommands();
}

/** Runs what is waiting, then one tick if any command asked for one: a
    burst of commands costs one tick, not one each. True when it ticked. */
bool PlinketEditor::runQueuedCommands()
{
    if (queuedCommands.isEmpty())
        return false;

    auto ticks = false;

    // runCommand stands left of the || so that it is called even when an earlier command has
    // already asked for a tick.
    for (const auto& command : queuedCommands.takeAll())
        ticks = runCommand (command) || ticks;

    if (ticks)
        tick();

    return ticks;
}

/** True when a tick should follow. */
bool PlinketEditor::runCommand (const juce::var& payload)
{
    // Only a JSON object is a command (juce::var counts arrays as objects too).
    if (payload.getDynamicObject() == nullptr)
        return false;

    const auto type = payload["type"].toString();
    const auto id = payload["id"].toString();

    if (type == "resize")
    {
        const auto& width = payload["width"];

        // A width of another type falls through to the end, where the command only causes a tick.
        if (width.isDouble() || width.isInt())
        {
            handleResize (width);
            return false;
        }
    }
    else if (type == "ready")
    {
        // Must be set before publishing, since publishState sends nothing while it is false. The
        // forced send gives a reloaded page its state even if the text is unchanged.
        pageReady = true;
        publishState (true);
        return false;
    }
    else if (type == "dragVisibility")
    {
        // Ticks at once to show or hide the overlays, then returns false so that this command does
        // not ask for a second tick.
        dragVisible = (bool) payload["visible"];
        tick();
        return false;
    }
    else if (type == "dragZone")
    {
        placeDragZone (payload);
        return false;
    }
    else if (type == "begin")
    {
        beginGesture (id);
        return false;
    }
    else if (type == "end")
    {
        endGesture (id);
        return false;
    }
    else if (type == "endAll")
    {
        endGestures();
        return false;
    }

    if (type == "set")
    {
        const auto& value = payload["value"];

        if (isNumber (value))
            changeParameter (id, (double) value);
    }
    else if (type == "capture")
    {
        if (! loadTask.isActive())
        {
            processorRef.armCapture();
            message = {};
        }
    }
    else if (type == "load")
        chooseSource();
    else if (type == "listen")
        startPreview (false);
    else if (type == "sourceListen")
        startPreview (true);
    else if (type == "export")
        exportAudio (false);
    else if (type == "drag")
        exportAudio (true);
    else if (type == "reveal")
        reveal();
    else if (type == "reset")
        processorRef.resetPatternControls();

    return true;
}

void PlinketEditor::handleResize (const juce::var& width)
{
    const auto pageWidth = (double) width;

    if (! std::isfinite (pageWidth))
        return;

    // Limited before the conversion and checked again after it, so no NaN or infinity reaches the
    // casts to int below.
    const auto requested = fromPagePixels ({ 0.0, 0.0, juce::jlimit (0.0, maxPageCoordinate, pageWidth), 0.0 }).getWidth();

    if (! std::isfinite (requested))
        return;

    // The height follows from the already rounded width, which keeps the design's proportions.
    // Halves go to the even side: 700.5 gives 700, 701.5 gives 702.
    const auto w = requested < minimumWidth ? (double) minimumWidth : roundHalfEven (juce::jmin (requested, (double) maximumWidth));
    const auto h = roundHalfEven (w * designHeight / designWidth);

    setBoundsConstrained ({ getX(), getY(), (int) w, (int) h });
}

void PlinketEditor::beginGesture (const juce::String& id)
{
    // The set lets a repeated begin pass without a second beginChangeGesture; hosts expect each
    // begin to be matched by one end.
    if (auto* parameter = processorRef.parameters.getParameter (id))
        if (openGestures.insert (id).second)
            parameter->beginChangeGesture();
}

void PlinketEditor::endGesture (const juce::String& id)
{
    // An end without a recorded begin does nothing.
    if (auto* parameter = processorRef.parameters.getParameter (id))
        if (openGestures.erase (id) > 0)
            parameter->endChangeGesture();
}

void PlinketEditor::endGestures()
{
    for (const auto& id : openGestures)
        if (auto* parameter = processorRef.parameters.getParameter (id))
            parameter->endChangeGesture();

    openGestures.clear();
}

void PlinketEditor::changeParameter (const juce::String& id, double value)
{
    auto* parameter = processorRef.parameters.getParameter (id);

    if (parameter == nullptr || ! std::isfinite (value))
        return;

    // While the host supplies the tempo, the page cannot change it.
    if (id == "tempo" && processorRef.hostTempo.load())
        return;

    if (id == "start" || id == "end")
    {
        const auto samples = source.audio.getNumSamples();
        // The gap is 20 ms as a fraction of the source, at most 0.01. Ten seconds at 48 kHz give
        // 0.02 * 48000 / 480000 = 0.002; one second would give 0.02 and is capped at 0.01.
        const auto minimumGap = samples == 0 ? 0.001
                                             : juce::jmin (0.01, 0.02 * source.sampleRate / (double) samples);

        if (id == "start")
        {
            // The moved edge stops at the gap and never pushes the other: with the end at 0.5 and
            // a gap of 0.002, start goes no higher than 0.498.
            const auto end = (double) processorRef.selectionEnd();
            value = value < 0.0 ? 0.0 : juce::jmin (value, juce::jmax (end - minimumGap, 0.0));
        }
        else
        {
            const auto lo = juce::jmin ((double) processorRef.selectionStart() + minimumGap, 1.0);
            value = value < lo ? lo : juce::jmin (value, 1.0);
        }
    }

    const auto snapped = parameter->getNormalisableRange().snapToLegalValue ((float) value);

    // Inside a gesture the host is told directly, in its 0 to 1 range; otherwise setValue receives
    // the value in the parameter's own units.
    if (openGestures.count (id) > 0)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (snapped));
    else
        processorRef.setValue (id, snapped);
}

void PlinketEditor::reveal()
{
    if (exportedFile.existsAsFile() && revealFile && ! revealFile (exportedFile))
        revealFailed();
}

void PlinketEditor::collectReveal()
{
    // An opener may start well and fail later, so each tick asks. poll() forgets an ended opener,
    // so a failure is reported once.
    if (fileReveal.poll() == PlinketFileReveal::Outcome::failed)
        revealFailed();
}

// Without a file browser the click would do nothing at all: the status line
// says where the file is instead.
void PlinketEditor::revealFailed()
{
    if (exportedFile != juce::File())
        message = "No file browser could be opened. Find the WAV at " + exportedFile.getFullPathName();
}
