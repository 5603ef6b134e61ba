// plinket-render: renders a lead-in from an audio file without a host.

#include "OutputFile.h"
#include "RenderOptions.h"
#include "engine/Plinket.h"
#include "engine/SourceFile.h"
#include "engine/WavFile.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace
{

using namespace plinket;

// Also the status for a render that throws or runs out of memory, and for an existing target that
// lacks --force.
constexpr int usageOrInput = 1;
// Covers a missing folder, a folder that refuses the temporary file, a failed WAV write and a
// failed rename.
constexpr int outputFailure = 2;

// The temporary file being written, removed if the run is interrupted.
char pendingFile[4096] = {};

// Runs in signal context, so it keeps to unlink and _exit, which are async-signal-safe, and reads
// the path from a plain char array. The exit status follows the shell convention: SIGINT (2) gives
// 130.
extern "C" void removePendingAndExit (int signal)
{
    // An empty first byte means no file is pending.
    if (pendingFile[0] != 0)
        ::unlink (pendingFile);

    ::_exit (128 + signal);
}

// Call this once the temporary file exists and before its contents are written; each later way out
// must go through forgetPendingFile.
void watchPendingFile (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    // The last byte is never written and stays zero from static initialisation, so the path is
    // always terminated.
    std::strncpy (pendingFile, path.c_str(), sizeof (pendingFile) - 1);

    // Installed after the copy, so the handler finds the path already in place.
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
        std::signal (signal, removePendingAndExit);
}

void forgetPendingFile()
{
    // Default handling comes back before the name is cleared, and clearing the first byte is
    // enough because the handler tests only that.
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
        std::signal (signal, SIG_DFL);

    pendingFile[0] = 0;
}

// Hands the status back so that a caller can report and leave in one return statement.
int fail (int status, const juce::String& message)
{
    std::cerr << "plinket-render: " << message << std::endl;
    return status;
}

// Seconds to a fraction of the source that the renderer truncates back to the
// nearest sample: half a sample in, so rounding in the division cannot land below it.
double fractionOf (const Source& source, double seconds)
{
    const auto length = source.audio.getNumSamples();
    // At 44100 Hz, 0.25 s is sample 11025; in a source of 44100 samples the result is 11025.5 /
    // 44100, which times the length truncates to 11025. A time past the end gives a fraction above
    // 1.
    const auto sample = juce::roundToInt (seconds * source.sampleRate);
    return (sample + 0.5) / length;
}

juce::String describe (const RenderResult& result, const juce::File& output)
{
    juce::Array<juce::var> hits;

    for (int i = 0; i < result.sequence.hitCount; ++i)
    {
        const auto& hit = result.sequence.hits[(size_t) i];
        // The var built from this pointer holds a counted reference and frees the object, so
        // nothing here deletes it.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("beat", hit.beat);
        entry->setProperty ("availableBeats", hit.availableBeats);
        entry->setProperty ("gain", (double) hit.gain);
        hits.add (juce::var (entry));
    }

    auto* object = new juce::DynamicObject();
    object->setProperty ("beats", result.sequence.beats);
    object->setProperty ("seconds", result.sequence.seconds);
    object->setProperty ("hits", hits);
    object->setProperty ("sampleRate", result.sampleRate);
    object->setProperty ("samples", result.audio.getNumSamples());
    object->setProperty ("channels", result.audio.getNumChannels());
    object->setProperty ("trimmed", result.trimmed);
    object->setProperty ("output", output.getFullPathName());
    // One line of output, with up to 17 decimal places so that beats and seconds keep their
    // precision.
    return juce::JSON::toString (juce::var (object), true, 17);
}

// Writes the whole WAV under the temporary name first, so the final name only ever appears with
// complete contents.
int writeOutput (const RenderResult& result, const juce::File& output, bool replace)
{
    const auto temporary = tool::createTemporarySibling (output);

    if (temporary == juce::File())
        return fail (outputFailure, "cannot write in " + output.getParentDirectory().getFullPathName());

    watchPendingFile (temporary);

    if (! writeWav (temporary, result.audio, result.sampleRate, 24))
    {
        temporary.deleteFile();
        forgetPendingFile();
        return fail (outputFailure, "could not write " + output.getFullPathName());
    }

    // Existence is judged again here although run() has looked already: a file may have appeared
    // during the render.
    const auto publication = tool::publish (temporary, output, replace);

    // A successful publish has used up the temporary name; otherwise the file is still there and
    // must go.
    if (publication != tool::Publication::done)
        temporary.deleteFile();

    // Comes after the deletion, so a signal arriving in between still removes the file.
    forgetPendingFile();

    if (publication == tool::Publication::targetExists)
        return fail (usageOrInput, output.getFullPathName() + " already exists; add --force to replace it");

    if (publication == tool::Publication::failed)
        return fail (outputFailure, "could not write " + output.getFullPathName());

    return 0;
}

// Checks the output path before loading and rendering, so a wrong name fails without the long
// work.
int run (const tool::RenderOptions& options)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    // getChildFile returns an absolute path as it is, so relative and absolute names both work.
    const auto input = here.getChildFile (options.input);
    const auto output = here.getChildFile (options.output);

    if (output.isDirectory())
        return fail (usageOrInput, output.getFullPathName() + " is a folder; OUTPUT must be a file name");

    if (output.exists() && ! options.force)
        return fail (usageOrInput, output.getFullPathName() + " already exists; add --force to replace it");

    if (! output.getParentDirectory().isDirectory())
        return fail (outputFailure, "the folder " + output.getParentDirectory().getFullPathName() + " does not exist");

    auto loaded = loadSourceFile (input);

    if (loaded.error.isNotEmpty())
        return fail (usageOrInput, input.getFullPathName() + ": " + loaded.error);

    // A selection that starts at or after the last sample holds no word: it
    // would give a silent lead-in.
    const auto length = loaded.source.audio.getNumSamples();

    // An empty input stops here too, since 0 >= 0, which keeps fractionOf from dividing by zero.
    if (juce::roundToInt (options.start * loaded.source.sampleRate) >= length)
    {
        const auto inputLength = juce::String (length / loaded.source.sampleRate) + " s long (" + juce::String (length) + " samples)";
        return fail (usageOrInput, "--start (" + juce::String (options.start) + " s) must come before the end of " + input.getFileName() + ", which is " + inputLength);
    }

    RenderRequest request;
    request.settings = options.settings;
    request.start = fractionOf (loaded.source, options.start);
    request.end = fractionOf (loaded.source, options.end);
    request.sampleRate = options.rate.value_or (loaded.source.sampleRate);
    // Moved last: the fractions and the default rate above still read the loaded source.
    request.source = std::move (loaded.source);

    RenderResult result;

    try
    {
        // bad_alloc derives from std::exception, so its handler has to come first to give the
        // plainer message.
        result = render (request);
    }
    catch (const std::bad_alloc&)
    {
        return fail (usageOrInput, "not enough memory for this lead-in");
    }
    catch (const std::exception& e)
    {
        return fail (usageOrInput, e.what());
    }

    // Standard output is written only after this succeeds, so a printed path names a finished
    // file.
    if (const auto status = writeOutput (result, output, options.force); status != 0)
        return status;

    if (options.json)
        std::cout << describe (result, output) << std::endl;
    else
        std::cout << output.getFullPathName() << std::endl;

    return 0;
}

} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = plinket::tool::parseOptions (arguments);

    // Help is looked at before the error, so --help works even after a faulty argument.
    if (parsed.options.help)
    {
        std::cout << plinket::tool::helpText();
        return 0;
    }

    if (parsed.error.isNotEmpty())
    {
        std::cerr << "plinket-render: " << parsed.error << "\nTry 'plinket-render --help'." << std::endl;
        return usageOrInput;
    }

    return run (parsed.options);
}
