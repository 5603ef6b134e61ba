/*
 * Loads audio files into the editor the way a finished file dialog does, and checks which are
 * accepted, what becomes of their channels and selection, and what a refused, cancelled or
 * abandoned load leaves alone. Test files are written on the spot with constant channels, handed
 * to sourceChosen, read in the background and collected by a later tick. The processor's
 * sourceVersion serves as the witness, as it must move on when a source is replaced and stay put
 * otherwise. HeldRead blocks a read on purpose, to show that neither closing the window nor a
 * second load waits for it.
 */
#include "EditorHarness.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
// Shown for a readable file whose rate or length is out of range; content that cannot be decoded
// gets the other text.
const juce::String boundsText { "Choose a vocal between 20 ms and 10 seconds (8-384 kHz)." };
const juce::String unreadableText { "Could not read this audio file." };

enum class Format
{
    wav,
    aiff,
    flac
};

/** Writes a file whose channel c holds the constant (c + 1) / 10. */
juce::File writeAudio (const juce::File& file, Format format, double rate, int samples, int channels)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;

    switch (format)
    {
        case Format::wav: audioFormat = std::make_unique<juce::WavAudioFormat>(); break;
        case Format::aiff: audioFormat = std::make_unique<juce::AiffAudioFormat>(); break;
        case Format::flac: audioFormat = std::make_unique<juce::FlacAudioFormat>(); break;
    }

    // The old file has to go first, because a JUCE output stream appends to an existing file and
    // the bounds test writes the same name again and again.
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    // The writer owns the stream only if it could be created, so the raw pointer is kept for the
    // failure branch to delete.
    auto* stream = file.createOutputStream().release();
    std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (stream, rate, (unsigned int) channels, 16, {}, 0));
    // An ASSERT would not compile here, since it returns without a value from a function that must
    // return a file.
    EXPECT_NE (writer, nullptr) << file.getFileName();

    if (writer == nullptr)
    {
        delete stream;
        return file;
    }

    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), (float) (c + 1) / 10.0f, samples);

    // The writer is a local, so it is destroyed on return and completes the header before the
    // caller opens the file.
    writer->writeFromAudioSampleBuffer (audio, 0, samples);
    return file;
}

/** Loads through the dialog's completion and collects the result. */
void load (EditorHarness& h, const juce::File& file)
{
    // sourceChosen just starts the read; settle waits for it and runs the ticks that collect it
    // and the render after it.
    h.editor->sourceChosen (file);
    h.settle();
}
} // namespace

TEST (EditorLoad, BoundsOfRateAndLengthAreInclusive)
{
    struct Case
    {
        const char* name;
        double rate;
        int samples;
        bool loads;
    };

    // At 44100 Hz, 20 ms is 882 samples and 10 s is 441000, so the neighbours miss by a single
    // sample. The rate cases last about 1 s and 0.1 s, well within the length limits, so the rate
    // alone decides them.
    const Case cases[] {
        { "exactly 20 ms", 44100.0, 882, true },
        { "one sample short of 20 ms", 44100.0, 881, false },
        { "exactly 10 s", 44100.0, 441000, true },
        { "one sample over 10 s", 44100.0, 441001, false },
        { "8 kHz", 8000.0, 8000, true },
        { "just under 8 kHz", 7999.0, 8000, false },
        { "384 kHz", 384000.0, 38400, true },
        { "just over 384 kHz", 384001.0, 38400, false },
    };

    TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorHarness h;
        // Gives a refused file something to leave in place: half a second at 48000 Hz, the 24000
        // samples checked below.
        h.installSource (0.5);
        const auto before = h.processor.sourceVersion.load();

        load (h, writeAudio (temp.dir.getChildFile ("case.wav"), Format::wav, c.rate, c.samples, 1));

        if (c.loads)
        {
            // An accepted file keeps its own length and rate; nothing is resampled at loading.
            EXPECT_EQ (h.editor->getMessage(), "");
            EXPECT_EQ (h.editor->getSource().audio.getNumSamples(), c.samples);
            EXPECT_EQ (h.editor->getSource().sampleRate, c.rate);
        }
        else
        {
            EXPECT_EQ (h.editor->getMessage(), boundsText);
            // An unchanged version shows that the processor never received the refused source, not
            // even for a moment.
            EXPECT_EQ (h.processor.sourceVersion.load(), before);
            EXPECT_EQ (h.editor->getSource().audio.getNumSamples(), 24000);
        }
    }
}

TEST (EditorLoad, FormatsAndChannelCountsBecomeOneOrTwoChannelSources)
{
    struct Case
    {
        const char* fileName;
        Format format;
        int channels;
        int expectedChannels;
    };

    // Six channels become two. The folder and one file have a space in their names, and the source
    // name must still be the bare file name.
    const Case cases[] {
        { "mono.aiff", Format::aiff, 1, 1 },
        { "stereo.flac", Format::flac, 2, 2 },
        { "six.wav", Format::wav, 6, 2 },
        { "take 3.wav", Format::wav, 2, 2 },
    };

    TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        EditorHarness h;
        h.send (R"({"type":"ready"})");
        const auto file = writeAudio (temp.dir.getChildFile ("sub folder").getChildFile (c.fileName), c.format, 48000.0, 24000, c.channels);

        load (h, file);

        const auto& source = h.editor->getSource();
        // Asserted, since the loop below runs over the source's channels and would prove little
        // with the wrong count.
        ASSERT_EQ (source.audio.getNumChannels(), c.expectedChannels);
        EXPECT_EQ (source.audio.getNumSamples(), 24000);
        EXPECT_EQ (source.name, c.fileName);
        EXPECT_EQ (h.lastState()["sourceName"].toString(), c.fileName);

        // Expects 0.1 and 0.2, the first two channels of the file. For six.wav this means that the
        // others are dropped, as a mix of all six would average 0.35. The tolerance leaves room
        // for 16-bit rounding.
        for (int ch = 0; ch < source.audio.getNumChannels(); ++ch)
            EXPECT_NEAR (source.audio.getSample (ch, 1000), (ch + 1) / 10.0, 1.0e-3);

        // The selection now covers the first quarter second of the new source.
        EXPECT_EQ (h.value ("start"), 0.0f);
        // The end is a fraction of the source: 0.25 s of 0.5 s is 0.5.
        EXPECT_NEAR (h.value ("end"), 0.5f, 1.0e-4);
        EXPECT_TRUE (h.editor->renderReady());
    }
}

TEST (EditorLoad, AFileThatIsNotAudioIsRefusedAndTheSourceStays)
{
    TempFolder temp;
    EditorHarness h;
    h.installSource (0.5);
    // The name ends in .wav, so the refusal has to come from the content.
    const auto file = temp.dir.getChildFile ("notes.wav");
    file.replaceWithText ("these are not samples");

    load (h, file);

    EXPECT_EQ (h.editor->getMessage(), unreadableText);
    EXPECT_EQ (h.editor->getSource().name, "tone.wav");
    // The earlier render stays current too, so the user can go on with the old source.
    EXPECT_TRUE (h.editor->renderReady());
}

TEST (EditorLoad, WhileLoadingTheStateSaysSoAndLoadOrCaptureDoNothing)
{
    TempFolder temp;
    EditorHarness h;
    h.send (R"({"type":"ready"})");
    const auto file = writeAudio (temp.dir.getChildFile ("vocal.wav"), Format::wav, 48000.0, 48000, 1);
    const auto version = h.processor.sourceVersion.load();

    // Only the tick collects a load, so until the next tick it is in flight.
    h.editor->sourceChosen (file);
    // The message shows the name without its extension, while the source keeps it.
    EXPECT_EQ (h.editor->getMessage(), "Loading vocal...");
    h.editor->publishState (false);
    EXPECT_TRUE ((bool) h.lastState()["loading"]);
    EXPECT_EQ (h.lastState()["message"].toString(), "Loading vocal...");

    h.send (R"({"type":"capture"})"); // ignored; its tick may collect the load
    h.settle();
    // Exactly one step: the load arrived, and the ignored capture did not replace the source as
    // well.
    EXPECT_EQ (h.processor.sourceVersion.load(), version + 1);
    EXPECT_EQ (h.editor->getSource().name, "vocal.wav");
    EXPECT_EQ (h.processor.stage.load(), PlinketProcessor::stageReady);
    EXPECT_FALSE ((bool) h.lastState()["loading"]);

    h.editor->sourceChosen (file);
    // A load is in flight again, so the request must not open a dialog.
    h.send (R"({"type":"load"})");
    EXPECT_FALSE (h.editor->hasDialog());
    h.settle();
}

TEST (EditorLoad, ACancelledDialogChangesNothing)
{
    EditorHarness h;
    h.installSource (0.5);
    h.send (R"({"type":"set","id":"straight.repeats","value":3})");
    h.send (R"({"type":"listen"})");
    // Whatever the message is at this point, it must be the same afterwards.
    const auto message = h.editor->getMessage();
    const auto version = h.processor.sourceVersion.load();

    // An empty File is what a cancelled chooser returns. A path that does not exist is treated
    // alike, with no error shown.
    h.editor->sourceChosen ({});
    h.editor->sourceChosen (juce::File ("/nonexistent/vocal.wav"));

    EXPECT_FALSE (h.editor->isLoading());
    EXPECT_EQ (h.editor->getMessage(), message);
    EXPECT_EQ (h.processor.sourceVersion.load(), version);
}

TEST (EditorLoad, ClosingTheEditorDiscardsTheLoad)
{
    TempFolder temp;
    EditorHarness h;
    // 480000 samples are 10 s, the longest length allowed, in stereo, so the read has plenty to do
    // when the window closes.
    const auto file = writeAudio (temp.dir.getChildFile ("vocal.wav"), Format::wav, 48000.0, 480000, 2);
    const auto version = h.processor.sourceVersion.load();

    h.editor->sourceChosen (file);
    // No tick runs between the start of the load and this, so the result has had no chance to
    // reach the processor.
    h.editor.reset();

    EXPECT_EQ (h.processor.sourceVersion.load(), version);
    EXPECT_EQ (h.processor.stage.load(), PlinketProcessor::stageWaiting);
}

namespace
{
/** Holds a read until the test lets it go, or until a long time has passed
    (so that a window which does wait for it fails the test instead of
    hanging it). */
struct HeldRead
{
    // Runs on the reading thread. It reports the start before it blocks, so the test knows that
    // the read is really under way.
    void waitForRelease()
    {
        std::unique_lock<std::mutex> lock (mutex);
        started = true;
        changed.notify_all();

        // wait_for returns the predicate's value, so timedOut is set only if the 20 s pass without
        // a release.
        if (! changed.wait_for (lock, std::chrono::seconds (20), [this] { return released; }))
            timedOut = true;
    }

    void waitUntilStarted()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return started; });
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        changed.notify_all();
    }

    void finish()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        finished = true;
        changed.notify_all();
    }

    void waitUntilFinished()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return finished; });
    }

    // Guards the four flags below. They share one condition variable, so changes wake all waiters,
    // and the predicates send the wrong ones back to sleep.
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, released = false, finished = false, timedOut = false;
};
} // namespace

TEST (EditorLoad, AReadThatNeverEndsHoldsNeitherTheWindowNorTheNextOne)
{
    TempFolder temp;
    EditorHarness h;
    h.send (R"({"type":"ready"})");
    const auto file = writeAudio (temp.dir.getChildFile ("vocal.wav"), Format::wav, 48000.0, 48000, 1);
    const auto version = h.processor.sourceVersion.load();
    // Shared, because the read goes on after its editor is gone; the lambda's copy keeps the
    // object alive for it.
    auto held = std::make_shared<HeldRead>();

    h.editor->readSource = [held] (const juce::File& f)
    {
        held->waitForRelease();
        auto loaded = plinket::loadSourceFile (f);
        held->finish();
        return loaded;
    };

    h.editor->sourceChosen (file);
    // Without this the window might close before the read began, and the test would prove nothing.
    held->waitUntilStarted();
    // The tick has to return while the read hangs, and leave the load marked as running.
    h.tick();
    EXPECT_TRUE (h.editor->isLoading());
    EXPECT_EQ (h.lastState()["message"].toString(), "Loading vocal...");

    h.editor.reset();

    {
        // If closing had waited for the read, it could have ended only through the 20 s limit,
        // which sets timedOut. Both flags false means that it returned while the read was still
        // held.
        const std::lock_guard<std::mutex> lock (held->mutex);
        EXPECT_FALSE (held->released || held->timedOut) << "closing the window waited for the read";
    }

    // A new window on the same instance works while the old read still hangs.
    h.editor = std::make_unique<PlinketEditor> (h.processor, h.recorder());
    // The hook was set on the old editor, so this one reads files in the ordinary way.
    h.send (R"({"type":"ready"})");
    h.editor->sourceChosen (file);
    h.settle();
    EXPECT_EQ (h.editor->getSource().name, "vocal.wav");
    EXPECT_EQ (h.processor.sourceVersion.load(), version + 1);

    // Once it ends, the abandoned read's source goes nowhere.
    held->release();
    held->waitUntilFinished();
    // Gives the new editor's ticks a chance to pick up the late result, which would move the
    // version a second time.
    h.settle();
    EXPECT_EQ (h.processor.sourceVersion.load(), version + 1);
}
