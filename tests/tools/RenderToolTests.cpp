// plinket-render end to end: the built program on files written by JUCE's writers.

#include "tests/engine/CraftedFiles.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{

using namespace plinket::test;

// Looked for anywhere in standard error, so the program may print its own prefix before it.
constexpr auto outOfBounds = "Choose a vocal between 20 ms and 10 seconds (8-384 kHz).";

// What one run of the program left behind. The status is the exit code, 128 plus the signal number
// if a signal ended it, or -1 if it ran out of time.
struct Run
{
    int status = -1;
    juce::String out, err;
};

// Runs plinket-render with stdout and stderr captured in files of `temp`; a positive
// `fileSizeLimit` makes every write beyond that many bytes fail, as on a full disk.
Run runTool (const TemporaryFolder& temp, const juce::StringArray& arguments, rlim_t fileSizeLimit = 0)
{
    const auto outFile = temp["stdout.txt"];
    const auto errFile = temp["stderr.txt"];
    // Owns the characters that argv points to, so it must be complete before the first pointer is
    // taken: a later push_back could move the strings and leave argv dangling.
    std::vector<std::string> words { PLINKET_RENDER_PATH };

    for (const auto& argument : arguments)
        words.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& word : words)
        argv.push_back (word.data());

    // execv finds the end of the argument list by this null pointer.
    argv.push_back (nullptr);

    // The capture paths are absolute and turned into strings before the fork, so the child has
    // only to open them, and its change of folder doesn't affect them.
    const auto outPath = outFile.getFullPathName().toStdString();
    const auto errPath = errFile.getFullPathName().toStdString();
    const auto pid = ::fork();

    // The child sends its output to the two files, then moves into the folder so that relative
    // names such as "in.wav" resolve there. It ends in execv, or in _exit with 127 if the program
    // can't be started, and so never returns into the test suite.
    if (pid == 0)
    {
        ::dup2 (::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2 (::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        ::chdir (temp.folder.getFullPathName().toRawUTF8());

        if (fileSizeLimit > 0)
        {
            // Soft and hard limit are the same, and both carry over into the program. SIGXFSZ
            // would by default kill it at the limit; an ignored signal stays ignored across execv,
            // so the write fails with an error that the program itself has to handle. The captured
            // output files fall under the same limit.
            const rlimit limit { fileSizeLimit, fileSizeLimit };
            ::setrlimit (RLIMIT_FSIZE, &limit);
            ::signal (SIGXFSZ, SIG_IGN);
        }

        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    // A run that hangs is killed and reported as status -1, so the suite goes on.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    // With WNOHANG, waitpid returns 0 as long as the child is running, so the loop can watch the
    // deadline between polls 5 ms apart.
    while (::waitpid (pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            // Set after the blocking waitpid, which has collected the killed child and stored its
            // real wait status here; -1 marks the time-out for the decoding below.
            status = -1;
            break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    Run run;
    // An exit with 2 gives 2, and a crash with signal 11 gives 139, so a crash can't pass for the
    // statuses 1 and 2 that the tests expect of a refusal or a failed write.
    run.status = status == -1 ? -1 : WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    // The captures lie in the folder under test, so they have to go before leftovers() lists it.
    outFile.deleteFile();
    errFile.deleteFile();
    return run;
}

// Every file in the folder apart from the inputs: the tool must leave nothing else behind.
juce::StringArray leftovers (const TemporaryFolder& temp, const juce::StringArray& expected)
{
    // Looks at the top level only, but at folders as well as files. A name in `expected` that is
    // missing from the folder is not reported.
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (temp.folder, false, "*", juce::File::findFilesAndDirectories))
        if (! expected.contains (entry.getFile().getFileName()))
            names.add (entry.getFile().getFileName());

    return names;
}

TEST (RenderTool, RendersEveryFormatLayoutAndRate)
{
    struct Case
    {
        Format format;
        int channels;
        double rate;
    };

    // The six-channel rows also cover the reduction to two output channels, and the rates include
    // both ends of the accepted range, 8 and 384 kHz.
    const Case cases[] = {
        { Format::wav, 1, 8000.0 },
        { Format::wav, 2, 44100.0 },
        { Format::wav, 6, 384000.0 },
        { Format::aiff, 1, 48000.0 },
        { Format::aiff, 6, 96000.0 },
        { Format::flac, 2, 96000.0 },
        { Format::flac, 6, 44100.0 },
        { Format::flac, 1, 384000.0 },
    };

    // Shared by all cases, so from the second one on lead-in.wav already exists, which is why the
    // runs pass --force.
    TemporaryFolder temp;

    for (const auto& c : cases)
    {
        const auto input = juce::String ("in") + extensionOf (c.format);
        // Half a second of input, for example 22050 samples at 44.1 kHz.
        const auto length = juce::roundToInt (c.rate * 0.5);
        ASSERT_TRUE (writeFixture (temp[input], c.format, c.channels, c.rate, length));

        const auto run = runTool (temp, { input, "-o", "lead-in.wav", "--force", "--json" });
        const auto label = input + " " + juce::String (c.channels) + " ch " + juce::String (c.rate);
        ASSERT_EQ (run.status, 0) << label << ": " << run.err;

        // 2 eighth notes at 140 bpm, at the input's rate.
        const auto json = juce::JSON::parse (run.out);
        // Two eighth notes make one beat, which lasts 60/140 = 0.4286 s: 18900 samples at 44.1
        // kHz, and 3429 after rounding at 8 kHz.
        const auto seconds = 60.0 / 140.0;
        const auto samples = juce::roundToInt (seconds * c.rate);
        const auto channels = std::min (c.channels, 2);
        EXPECT_EQ ((double) json["beats"], 1.0) << label;
        EXPECT_DOUBLE_EQ ((double) json["seconds"], seconds) << label;
        EXPECT_EQ ((double) json["sampleRate"], c.rate) << label;
        EXPECT_EQ ((int) json["samples"], samples) << label;
        EXPECT_EQ ((int) json["channels"], channels) << label;
        EXPECT_EQ ((bool) json["trimmed"], true) << label; // a 0.25 s word in 0.21 s slots
        EXPECT_EQ (json["output"].toString(), temp["lead-in.wav"].getFullPathName()) << label;
        ASSERT_EQ (json["hits"].size(), 2) << label;
        EXPECT_EQ ((double) json["hits"][1]["beat"], 0.5) << label;
        EXPECT_EQ ((double) json["hits"][1]["availableBeats"], 0.5) << label;
        // Narrowed to float before comparing, because 0.7 as a double and 0.7f widened to double
        // are different values.
        EXPECT_EQ ((float) (double) json["hits"][0]["gain"], 0.7f) << label;

        double rate = 0.0;
        int bits = 0;
        const auto output = readAudio (temp["lead-in.wav"], &rate, &bits);
        EXPECT_EQ (rate, c.rate) << label;
        EXPECT_EQ (bits, 24) << label;
        ASSERT_EQ (output.getNumChannels(), channels) << label;
        ASSERT_EQ (output.getNumSamples(), samples) << label;

        // The middle of the second copy (gain 1) is the input's own sample.
        const auto word = juce::roundToInt (0.25 * c.rate);
        // The second hit starts half way through the output, and half a word further on is 0.125 s
        // into it, well before its slot ends at 0.214 s. At 44.1 kHz that is 9450 + 5512 = sample
        // 14962 of 18900.
        const auto offset = juce::roundToInt (seconds / 2.0 * c.rate) + word / 2;

        for (int channel = 0; channel < channels; ++channel)
            EXPECT_NEAR (output.getSample (channel, offset), fixtureSample (channel, word / 2, length), 1.0e-5f) << label << " channel " << channel;
    }

    EXPECT_EQ (leftovers (temp, { "in.wav", "in.aiff", "in.flac", "lead-in.wav" }), juce::StringArray());
}

TEST (RenderTool, InputLengthAndRateBounds)
{
    TemporaryFolder temp;

    // Each entry gives a length, a rate and whether the tool has to accept that input.
    for (const auto& c : inputBounds)
    {
        ASSERT_TRUE (writeFixture (temp["in.wav"], Format::wav, 1, c.rate, c.length));
        const auto run = runTool (temp, { "in.wav", "-o", "out.wav", "--force" });
        const auto label = juce::String (c.length) + " samples at " + juce::String (c.rate);

        if (c.accepted)
        {
            EXPECT_EQ (run.status, 0) << label << ": " << run.err;
            // Without --json, a successful run prints just the full path of the output.
            EXPECT_EQ (run.out.trim(), temp["out.wav"].getFullPathName()) << label;
        }
        else
        {
            EXPECT_EQ (run.status, 1) << label;
            EXPECT_TRUE (run.err.contains (outOfBounds)) << label << ": " << run.err;
            EXPECT_TRUE (run.out.isEmpty()) << label;
        }

        // Each entry starts without the output of an earlier one; after a refusal there is
        // normally nothing to delete.
        temp["out.wav"].deleteFile();
    }
}

TEST (RenderTool, SelectionSettingsAndRate)
{
    TemporaryFolder temp;
    const auto length = 48000;
    ASSERT_TRUE (writeFixture (temp["in.wav"], Format::wav, 1, 48000.0, length));

    // A 0.1 s word from 0.1 s in, as a 4-hit roll at 120 bpm in 7/8, written at 96 kHz.
    const auto run = runTool (temp, { "in.wav", "-o=out.wav", "--start", "0.1", "--end=0.2", "--pattern", "roll", "--repeats", "4", "--division", "16", "--acceleration", "0", "--build", "0", "--bpm", "120", "--meter", "7/8", "--rate", "96000", "--json" });
    ASSERT_EQ (run.status, 0) << run.err;

    const auto json = juce::JSON::parse (run.out);
    // Four sixteenths are one beat: beats count quarter notes even in 7/8. At 120 bpm that is 0.5
    // s, or 48000 samples at the requested 96 kHz.
    EXPECT_EQ ((double) json["beats"], 1.0);
    EXPECT_EQ ((double) json["seconds"], 0.5);
    EXPECT_EQ ((int) json["samples"], 48000);
    // The 0.1 s word fits its 0.125 s slot, so nothing is cut.
    EXPECT_EQ ((bool) json["trimmed"], false);

    // Each 12000-sample slot holds the resampled 9600-sample word at full gain.
    const auto output = readAudio (temp["out.wav"]);
    ASSERT_EQ (output.getNumSamples(), 48000);
    // The last slot starts at 3 * 12000 = 36000. Going 4800 samples into it at 96 kHz is 0.05 s,
    // or 2400 samples at the input's 48 kHz, counted from the selection's start at input sample
    // 4800. The wider tolerance leaves room for resampling.
    EXPECT_NEAR (output.getSample (0, 36000 + 4800), fixtureSample (0, 4800 + 2400, length), 1.0e-4f);
    // The word takes up 9600 of the slot's 12000 samples; right after it the output must be exact
    // silence.
    EXPECT_EQ (output.getSample (0, 36000 + 9600), 0.0f);

    // Syncopated in 3/4: the hits end on the bar line.
    const auto syncopated = runTool (temp, { "in.wav", "-o", "sync.wav", "--pattern", "syncopated", "--rhythm", "push", "--meter", "3/4", "--json" });
    ASSERT_EQ (syncopated.status, 0) << syncopated.err;
    const auto hits = juce::JSON::parse (syncopated.out)["hits"];
    ASSERT_EQ (hits.size(), 3);
    // Three beats are one whole bar of 3/4.
    EXPECT_EQ ((double) juce::JSON::parse (syncopated.out)["beats"], 3.0);
    EXPECT_EQ ((double) hits[0]["beat"], 0.0);
    EXPECT_EQ ((double) hits[1]["availableBeats"], 1.5);
}

TEST (RenderTool, RefusesBadUsage)
{
    TemporaryFolder temp;
    // A valid input, so that a refusal comes from the arguments and not from the file.
    ASSERT_TRUE (writeFixture (temp["in.wav"], Format::wav, 1, 48000.0, 4800));

    // Missing or surplus file names come first, then an unknown option and one without its value,
    // then values that are malformed or out of range. Where a range is tested, the value lies just
    // past its edge where possible: 0 and 13 for --repeats, of which 12 is still accepted in
    // another test.
    const juce::StringArray bad[] = {
        {},
        { "in.wav" },
        { "-o", "out.wav" },
        { "in.wav", "other.wav", "-o", "out.wav" },
        { "in.wav", "-o", "out.wav", "--frobnicate" },
        { "in.wav", "-o" },
        { "in.wav", "-o", "out.wav", "--pattern", "waltz" },
        { "in.wav", "-o", "out.wav", "--repeats", "0" },
        { "in.wav", "-o", "out.wav", "--repeats", "13" },
        { "in.wav", "-o", "out.wav", "--repeats", "2.5" },
        { "in.wav", "-o", "out.wav", "--division", "12" },
        { "in.wav", "-o", "out.wav", "--build", "101" },
        { "in.wav", "-o", "out.wav", "--acceleration", "-1" },
        { "in.wav", "-o", "out.wav", "--rhythm", "3" },
        { "in.wav", "-o", "out.wav", "--rhythm", "-" },
        { "in.wav", "-o", "out.wav", "--bpm", "nan" },
        { "in.wav", "-o", "out.wav", "--bpm", "12x" },
        { "in.wav", "-o", "out.wav", "--meter", "4" },
        { "in.wav", "-o", "out.wav", "--meter", "4/3" },
        { "in.wav", "-o", "out.wav", "--meter", "64/2" },
        { "in.wav", "-o", "out.wav", "--start", "0.2", "--end", "0.1" },
        { "in.wav", "-o", "out.wav", "--start", "-1" },
        { "in.wav", "-o", "out.wav", "--rate", "-48000" },
    };

    for (const auto& arguments : bad)
    {
        const auto run = runTool (temp, arguments);
        EXPECT_EQ (run.status, 1) << arguments.joinIntoString (" ");
        EXPECT_TRUE (run.err.startsWith ("plinket-render: ")) << arguments.joinIntoString (" ") << ": " << run.err;
    }

    EXPECT_EQ (leftovers (temp, { "in.wav" }), juce::StringArray());
}

TEST (RenderTool, ReportsInputAndRenderFailures)
{
    TemporaryFolder temp;
    ASSERT_TRUE (writeFixture (temp["in.wav"], Format::wav, 1, 48000.0, 4800));
    temp["text.wav"].replaceWithText ("not audio");

    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };

    // The two refused rates lie 1 Hz outside the range of 8000 to 384000. The render limit row
    // combines extreme but individually valid settings: at 20 bpm a beat lasts 3 s, so a single
    // 32/4 bar takes 96 s, nearly 17 million samples at 176.4 kHz.
    const Case cases[] = {
        { { "missing.wav", "-o", "out.wav" }, "Could not read this audio file." },
        { { "text.wav", "-o", "out.wav" }, "Could not read this audio file." },
        { { "in.wav", "-o", "out.wav", "--rate", "7999" }, "Unsupported sample rate" },
        { { "in.wav", "-o", "out.wav", "--rate", "384001" }, "Unsupported sample rate" },
        { { "in.wav", "-o", "out.wav", "--pattern", "syncopated", "--repeats", "12", "--division", "4", "--meter", "32/4",
              "--bpm", "20", "--rate", "176400" },
            "Sequence exceeds the render limit. Reduce repeats or increase tempo." },
        // in.wav is 0.1 s long: a word starting at or after its end would be silence.
        { { "in.wav", "-o", "out.wav", "--start", "0.1" }, "--start (0.1 s) must come before the end of in.wav, which is 0.1 s long (4800 samples)" },
        { { "in.wav", "-o", "out.wav", "--start", "0.2", "--end", "0.3" }, "--start (0.2 s) must come before the end of in.wav, which is 0.1 s long (4800 samples)" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (temp, c.arguments);
        EXPECT_EQ (run.status, 1) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
    }

    // No out.wav is in the list, so a failed run that had created one would show up here.
    EXPECT_EQ (leftovers (temp, { "in.wav", "text.wav" }), juce::StringArray());
}

// Each of these made the tool spin or block until it was killed.
TEST (RenderTool, RefusesCraftedInputsAtOnce)
{
    TemporaryFolder temp;

    const struct
    {
        const char* file;
        juce::MemoryBlock bytes;
        const char* message;
    } cases[] = {
        { "wide.wav", craftedWav (1500, 32, 160), "it has 1500 channels, and at most 8 can be read." },
        { "wide.aiff", craftedAiff (3000, 160), "it has 3000 channels, and at most 8 can be read." },
        { "labels.wav", craftedWav (1, 16, 800, adtlList (0xfffffff0)), "it is damaged (a part of it runs past its end)." },
        { "fifo.wav", {}, "it is not a regular file." },
    };

    for (const auto& c : cases)
    {
        // Empty bytes mark the case that needs a FIFO. Opening one for reading normally blocks
        // until a writer appears, and none does here, so the tool has to look at the file's type
        // first.
        if (c.bytes.isEmpty())
            ASSERT_EQ (::mkfifo (temp[c.file].getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE (temp[c.file].replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto run = runTool (temp, { c.file, "-o", "out.wav" });
        EXPECT_EQ (run.status, 1) << c.file;
        // Compares the whole of standard error, so nothing else may be printed. The full path is
        // expected although the argument was a relative name.
        EXPECT_EQ (run.err.trim(), "plinket-render: " + temp[c.file].getFullPathName() + ": Could not read this audio file: " + c.message) << c.file;
    }

    EXPECT_EQ (leftovers (temp, { "wide.wav", "wide.aiff", "labels.wav", "fifo.wav" }), juce::StringArray());
}

TEST (RenderTool, NeverOverwritesWithoutForceNorLeavesPartialFiles)
{
    TemporaryFolder temp;
    ASSERT_TRUE (writeFixture (temp["in.wav"], Format::wav, 2, 48000.0, 48000));
    // Text rather than audio, so that both an unwanted overwrite and the later forced one can be
    // told from the file's content.
    temp["out.wav"].replaceWithText ("keep me");

    const auto refused = runTool (temp, { "in.wav", "-o", "out.wav" });
    EXPECT_EQ (refused.status, 1);
    EXPECT_TRUE (refused.err.contains ("--force")) << refused.err;
    EXPECT_EQ (temp["out.wav"].loadFileAsString(), "keep me");

    // A write that fails part way (the file size limit stands in for a full disk).
    const auto full = runTool (temp, { "in.wav", "-o", "big.wav", "--repeats", "12", "--bpm", "20" }, 64 * 1024);
    // Twelve eighths at 20 bpm last 18 s, about 5.2 MB of 24-bit stereo at 48 kHz, so the 64 KB
    // limit strikes early in the write. Status 2 stands for output that could not be written, 1
    // for a refused request.
    EXPECT_EQ (full.status, 2) << full.err;
    EXPECT_FALSE (temp["big.wav"].exists());

    const auto forced = runTool (temp, { "in.wav", "-o", "out.wav", "--force" });
    EXPECT_EQ (forced.status, 0) << forced.err;
    // Readable stereo audio shows that the text was really replaced.
    EXPECT_EQ (readAudio (temp["out.wav"]).getNumChannels(), 2);

    // Output folders that do not exist or cannot be written, and a folder as OUTPUT.
    EXPECT_EQ (runTool (temp, { "in.wav", "-o", "missing/out.wav" }).status, 2);
    // New files can't be created in /proc even by root, so this also fails when the tests run with
    // full rights.
    EXPECT_EQ (runTool (temp, { "in.wav", "-o", "/proc/plinket-out.wav" }).status, 2);
    temp["folder.wav"].createDirectory();
    // --force allows replacing a file, not a folder, and this counts as a refused request (1)
    // rather than a failed write (2).
    EXPECT_EQ (runTool (temp, { "in.wav", "-o", "folder.wav", "--force" }).status, 1);

    EXPECT_EQ (leftovers (temp, { "in.wav", "out.wav", "folder.wav" }), juce::StringArray());
}

TEST (RenderTool, HelpDocumentsEveryOption)
{
    TemporaryFolder temp;
    const auto run = runTool (temp, { "--help" });
    EXPECT_EQ (run.status, 0);

    // Besides the options, the list holds some of the values they take, such as the rhythm "push".
    // The help has to go to standard output, since only that is searched.
    for (const auto* option : { "INPUT", "-o", "--pattern", "--repeats", "--division", "--build", "--acceleration", "--rhythm", "--bpm",
             "--meter", "--start", "--end", "--rate", "--force", "--json", "offbeat-a", "push", "broken" })
        EXPECT_TRUE (run.out.contains (option)) << option;
}

} // namespace
