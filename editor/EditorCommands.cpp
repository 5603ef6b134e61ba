#include "editor/Editor.h"

#include <cmath>

namespace
{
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
    // Only a JSON object is a command (juce::var counts arrays as objects too).
    if (payload.getDynamicObject() == nullptr)
        return;

    const auto type = payload["type"].toString();
    const auto id = payload["id"].toString();

    if (type == "resize")
    {
        const auto& width = payload["width"];

        if (width.isDouble() || width.isInt())
        {
            handleResize (width);
            return;
        }
    }
    else if (type == "ready")
    {
        pageReady = true;
        publishState (true);
        return;
    }
    else if (type == "dragVisibility")
    {
        dragVisible = (bool) payload["visible"];
        timerCallback();
        return;
    }
    else if (type == "dragZone")
    {
        placeDragZone (payload);
        return;
    }
    else if (type == "begin")
    {
        beginGesture (id);
        return;
    }
    else if (type == "end")
    {
        endGesture (id);
        return;
    }
    else if (type == "endAll")
    {
        endGestures();
        return;
    }

    if (type == "set")
    {
        const auto& value = payload["value"];

        if (isNumber (value))
            changeParameter (id, (double) value);
    }
    else if (type == "capture")
    {
        if (! loadTask.valid())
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
        resetPattern();

    timerCallback();
}

void PlinketEditor::handleResize (const juce::var& width)
{
    const auto pageWidth = (double) width;

    if (! std::isfinite (pageWidth))
        return;

    const auto requested = fromPagePixels ({ 0.0, 0.0, juce::jlimit (0.0, 1.0e6, pageWidth), 0.0 }).getWidth();

    if (! std::isfinite (requested))
        return;

    const auto w = requested < 612.0 ? 612.0 : roundHalfEven (juce::jmin (requested, 1020.0));
    const auto h = roundHalfEven (w * 350.0 / 680.0);

    setBoundsConstrained ({ getX(), getY(), (int) w, (int) h });
}

void PlinketEditor::beginGesture (const juce::String& id)
{
    if (auto* parameter = processorRef.parameters.getParameter (id))
        if (openGestures.insert (id).second)
            parameter->beginChangeGesture();
}

void PlinketEditor::endGesture (const juce::String& id)
{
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

    if (id == "tempo" && processorRef.hostTempo.load())
        return;

    if (id == "start" || id == "end")
    {
        const auto samples = source.audio.getNumSamples();
        const auto minimumGap = samples == 0 ? 0.001
                                             : juce::jmin (0.01, 0.02 * source.sampleRate / (double) samples);

        if (id == "start")
        {
            const auto end = (double) processorRef.value ("end");
            value = value < 0.0 ? 0.0 : juce::jmin (value, juce::jmax (end - minimumGap, 0.0));
        }
        else
        {
            const auto lo = juce::jmin ((double) processorRef.value ("start") + minimumGap, 1.0);
            value = value < lo ? lo : juce::jmin (value, 1.0);
        }
    }

    const auto snapped = parameter->getNormalisableRange().snapToLegalValue ((float) value);

    if (openGestures.count (id) > 0)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (snapped));
    else
        processorRef.setValue (id, snapped);
}

void PlinketEditor::resetPattern()
{
    static const char* const prefixes[] { "straight.", "roll.", "syncopated." };
    static const char* const controls[] { "repeats", "division", "build", "acceleration", "rhythm" };

    const auto pattern = juce::jlimit (0, 2, (int) processorRef.value ("pattern"));

    for (const auto* control : controls)
    {
        const auto id = juce::String (prefixes[pattern]) + control;

        if (auto* parameter = processorRef.parameters.getParameter (id))
            processorRef.setValue (id, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
}

void PlinketEditor::reveal()
{
    if (exportedFile.existsAsFile() && revealFile && ! revealFile (exportedFile))
        revealFailed();
}

void PlinketEditor::collectReveal()
{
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
