// Takes the pictures of the user guide (docs/guide.md) from the real plug-in:
// the real processor fed by a host's audio thread, its real editor with the
// real page in the web view, on the X display it is started on (see
// tools/guide-pictures.sh). Each picture is the plug-in window, or one part of
// it, cut from a screenshot and saved as an 8-bit palette PNG.
//
//   plinket_guide_pictures FOLDER

#include "tests/drag/PluginSession.h"

#include <cstdlib>
#include <iostream>

namespace
{
// The window at its largest size keeps the smallest texts of the page readable.
constexpr int pictureWidth = 1020;

// A phrase whose first word stands alone, so the picture of the selection
// shows one word between In and Out.
const juce::String phraseWords = "Hey! here we go again";

bool run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
}

// Where the first word of a recording lies, in seconds: from the first 5 ms
// that reach a tenth of the loudest, to the start of the first pause of 60 ms
// after it, with 10 ms of air on both sides.
juce::Range<double> firstWord (const plinket::Source& source)
{
    const auto& audio = source.audio;
    const auto window = juce::jmax (1, juce::roundToInt (source.sampleRate * 0.005));
    const auto windows = audio.getNumSamples() / window;
    const auto threshold = 0.1f * audio.getMagnitude (0, audio.getNumSamples());
    const auto pause = juce::roundToInt (0.06 * source.sampleRate) / window;
    const auto seconds = [&] (int w) { return (double) (w * window) / source.sampleRate; };

    int onset = -1, quiet = 0;

    for (int w = 0; w < windows; ++w)
    {
        const auto loud = audio.getMagnitude (w * window, window) >= threshold;

        if (onset < 0)
        {
            if (loud)
                onset = w;
        }
        else if (loud)
        {
            quiet = 0;
        }
        else if (++quiet >= pause)
        {
            return { juce::jmax (0.0, seconds (onset) - 0.01), seconds (w - quiet + 1) + 0.01 };
        }
    }

    return { 0.0, 0.25 };
}

class Pictures
{
public:
    Pictures (PluginSession& sessionToUse, const juce::File& folderToUse)
        : session (sessionToUse), folder (folderToUse)
    {
    }

    // The whole plug-in window.
    bool window (const juce::String& name)
    {
        settle();
        return session.editor() != nullptr && save (name, session.editor()->getScreenBounds());
    }

    // The part of the window that the first element matching the selector
    // covers, with a margin, kept inside the window.
    bool part (const juce::String& name, const juce::String& selector, int margin = 8)
    {
        settle();
        const auto bounds = session.screenBoundsOf (selector);

        if (! bounds || session.editor() == nullptr)
        {
            std::cerr << "not on the page: " << selector << std::endl;
            return false;
        }

        return save (name, bounds->expanded (margin).getIntersection (session.editor()->getScreenBounds()));
    }

private:
    // No hover look and no focus ring where the picture's pointer has been.
    void settle()
    {
        // Out through a plain corner of the page: the page hears of the
        // pointer leaving a drag surface only a moment later, and not at all
        // when it leaves the window straight from one.
        if (session.editor() != nullptr)
            desktop::movePointer (session.editor()->getScreenPosition() + juce::Point<int> (4, 4));

        desktop::movePointer ({ 5, 5 });
        desktop::pump (500);
        session.evaluate ("document.activeElement?.blur?.(), true");
        session.waitForPaint();
        desktop::pump (300);
    }

    bool save (const juce::String& name, juce::Rectangle<int> area)
    {
        const auto file = folder.getChildFile (name + ".png");
        const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight())
                            + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY());

        // A palette without dithering keeps the files small and the flat
        // colours of the page flat, with no noise in the text.
        if (! run ({ "import", "-window", "root", "-crop", geometry, "+repage",
                     "+dither", "-colors", "256", "-define", "png:exclude-chunks=date,time",
                     "PNG8:" + file.getFullPathName() }))
        {
            std::cerr << "no screenshot: " << file.getFullPathName() << std::endl;
            return false;
        }

        std::cout << file.getFullPathName() << std::endl;
        return true;
    }

    PluginSession& session;
    juce::File folder;
};

bool fail (const char* what)
{
    std::cerr << "guide pictures: " << what << std::endl;
    return false;
}

const juce::String listenButton = ".action-rail .rail-button.primary:not(.drag-button)";
const juce::String captureButton = ".action-rail .rail-button:not(.primary)";

juce::String present (const juce::String& selector)
{
    return "document.querySelector (" + juce::JSON::toString (selector) + ")";
}

// The guide's steps, in the order a user takes them; each one leaves the
// window as the next step expects it and takes its pictures.
class Tour
{
public:
    explicit Tour (const juce::File& folder) : pictures (session, folder) {}

    bool run (const juce::File& take)
    {
        return open() && capture() && load (take) && selectFirstWord() && straight()
            && listen() && otherPatterns() && save() && placement()
            && pictures.part ("header", ".header-actions", 6);
    }

private:
    bool open()
    {
        if (! session.openEditor())
            return fail ("the window did not open");

        session.sendFromPage ("{ \"type\": \"resize\", \"width\": " + juce::String (pictureWidth) + " }");

        if (! desktop::pumpUntil ([&] { return session.editor()->getWidth() == pictureWidth; })
            || ! session.waitForPage ("window.innerWidth === " + juce::String (pictureWidth)))
            return fail ("the window did not take the guide's size");

        // Inserted on a track: nothing captured yet.
        return pictures.window ("window-empty");
    }

    // Armed, then the host plays; the picture is taken mid-capture.
    bool capture()
    {
        session.setTestSignal (true);

        if (! session.clickOn (captureButton))
            return fail ("no Capture button");

        session.setTransportPlaying (true);

        const auto started = desktop::pumpUntil ([&] { return session.processor.captureProgress.load() >= 0.3f; })
                          && session.waitForPage (present (".rail-button.recording"), 2000);
        auto taken = false;

        if (started)
        {
            // The host's audio thread waits for its lock: the capture stands
            // still while the picture is taken, and the window goes on.
            const juce::ScopedLock paused (session.processor.getCallbackLock());
            taken = session.processor.stage.load() == PlinketProcessor::stageCapturing && pictures.window ("capture");
        }

        const auto ended = desktop::pumpUntil ([&] { return session.processor.stage.load() == PlinketProcessor::stageReady; }, 10000);

        session.setTransportPlaying (false);
        session.setTestSignal (false);
        return taken && (ended || fail ("the capture did not end"));
    }

    // The answer of the open-file dialog, into the load path.
    bool load (const juce::File& take)
    {
        session.editor()->sourceChosen (take);

        return (desktop::pumpUntil ([&] { return session.editor()->getSource().name == take.getFileName(); }, 15000)
                && session.waitForLeadIn())
            || fail ("the file did not load");
    }

    // In and Out on the first word, seen in the source dialog.
    bool selectFirstWord()
    {
        const auto& source = session.editor()->getSource();
        const auto duration = source.audio.getNumSamples() / source.sampleRate;
        const auto word = firstWord (source);
        session.processor.setValue ("start", (float) (word.getStart() / duration));
        session.processor.setValue ("end", (float) (word.getEnd() / duration));

        if (! session.waitForLeadIn() || ! session.clickOn (".source-button") || ! session.waitForPage (present (".source-dialog[open]")))
            return fail ("the source dialog did not open");

        return pictures.part ("source-dialog", ".source-dialog", 0)
            && ((session.clickOn (".source-dialog-done") && session.waitForPage ("! " + present (".source-dialog")))
                || fail ("the source dialog did not close"));
    }

    // Quarter notes, which leave room for the whole word.
    bool straight()
    {
        session.processor.setValue ("straight.repeats", 3.0f);
        session.processor.setValue ("straight.division", 0.0f);
        return session.waitForLeadIn() && pictures.window ("straight");
    }

    // With Loop on, so that it still plays when the picture is taken.
    bool listen()
    {
        if (! session.clickOn (".loop-toggle") || ! session.waitForPage (present (".loop-toggle.active"))
            || ! session.waitForLeadIn() || ! session.clickOn (listenButton)
            || ! desktop::pumpUntil ([&] { return session.processor.playing.load(); })
            || ! session.waitForPage (present (".timeline-playhead")))
            return fail ("the lead-in did not play");

        desktop::pump (400);
        const auto taken = pictures.window ("listening");

        session.clickOn (listenButton);
        session.clickOn (".loop-toggle");

        return taken
            && ((desktop::pumpUntil ([&] { return ! session.processor.playing.load(); }) && session.waitForLeadIn())
                || fail ("the lead-in did not stop"));
    }

    bool showPattern (const juce::String& name)
    {
        return (session.clickOn (".pattern-tab-" + name)
                && session.waitForPage (present (".pattern-tab-" + name) + "?.classList.contains ('selected')")
                && session.waitForLeadIn())
            || fail ("a pattern tab did not switch");
    }

    bool otherPatterns()
    {
        return showPattern ("roll") && pictures.part ("roll", ".sequencer", 4)
            && showPattern ("syncopated") && pictures.part ("syncopated", ".sequencer", 4)
            && showPattern ("straight");
    }

    // A click on Drag WAV saves the file.
    bool save()
    {
        return ((session.clickOn (".drag-button") && session.waitForPage (present (".status-reveal")))
                   || fail ("the WAV was not saved"))
            && pictures.window ("saved");
    }

    // The guide behind "WAV end → selection start".
    bool placement()
    {
        if (! session.clickOn (".alignment-hint") || ! session.waitForPage (present (".guide")))
            return fail ("the placement guide did not open");

        return pictures.window ("placement")
            && ((session.clickOn (".guide-done") && session.waitForPage ("! " + present (".guide")))
                || fail ("the placement guide did not close"));
    }

    PluginSession session;
    Pictures pictures;
};

bool takePictures (const juce::File& folder, const juce::File& work)
{
    const auto phrase = Phrase::make (work.getChildFile ("phrase"), phraseWords);

    if (! phrase)
        return fail ("no phrase (espeak-ng and sox are needed)");

    // The name the source panel shows.
    const auto take = work.getChildFile ("lead vocal.wav");

    if (! phrase->wav.copyFileTo (take))
        return fail ("could not copy the phrase");

    return Tour (folder).run (take);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: plinket_guide_pictures FOLDER" << std::endl;
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    // A home of its own: the saved WAV lands in its Music folder, never the user's.
    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plinket-guide", "");
    work.createDirectory();
    setenv ("HOME", work.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_MUSIC_DIR");

    bool done = false;

    {
        // No forgiving X error handler: as in a host, any X error ends the run.
        juce::ScopedJuceInitialiser_GUI gui;
        done = takePictures (folder, work);
    }

    work.deleteRecursively();
    return done ? 0 : 1;
}
