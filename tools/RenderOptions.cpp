/*
 * Turns the command line into the settings, file names and flags of one run, or into a single
 * error message. parseOptions sets the default tempo, then Parser::parse walks the arguments from
 * left to right and passes each option that takes a value to option(), which converts the text and
 * stores it. A failed check records its message and parsing goes on, so a caller must look at the
 * error before using the options. Checks that depend on several arguments wait until the walk is
 * over. The help text repeats limits and defaults by hand, so a change to either has to be made in
 * both places.
 */
#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

namespace plinket::tool
{

namespace
{
    // Repeats per pattern when --repeats is not given: the plug-in's own defaults.
    constexpr int defaultRepeats[] = { 2, 6, 3 };

    // Accepts text only if strtod consumes all of it: "12.5" passes, while "12x" stops at the x
    // and is refused. Surrounding spaces are trimmed.
    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto chars = text.trim().toStdString();
        char* rest = nullptr;
        const auto number = std::strtod (chars.c_str(), &rest);

        // Empty text needs its own test, because strtod gives 0 for it with nothing left over.
        // strtod also reads "inf" and "nan", which isfinite turns away.
        if (chars.empty() || rest == nullptr || *rest != 0 || ! std::isfinite (number))
            return std::nullopt;

        return number;
    }

    // Takes decimal digits with an optional leading minus; a plus sign or a decimal point is
    // refused. Nine characters at most keeps the value within an int, as 999999999 is below
    // 2147483647.
    std::optional<int> parseInteger (const juce::String& text)
    {
        const auto trimmed = text.trim();
        const auto digits = trimmed.substring (trimmed[0] == '-' ? 1 : 0);

        // containsOnly holds for an empty string: a lone sign has no digits to read.
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || trimmed.length() > 9)
            return std::nullopt;

        return trimmed.getIntValue();
    }

    // Returns the position of a name, ignoring case, or accepts that position written as a number.
    // With three names, "ROLL" in second place and "1" both give 1, and "3" gives nothing. The
    // position is what gets stored, so reordering a list changes the meaning of the setting.
    std::optional<int> parseChoice (const juce::String& text, const juce::StringArray& names)
    {
        const auto index = names.indexOf (text.trim(), true);

        if (index >= 0)
            return index;

        const auto number = parseInteger (text);

        if (number && *number >= 0 && *number < names.size())
            return number;

        return std::nullopt;
    }

    // Holds the state of one pass over a command line; parseOptions makes a new one for each call.
    struct Parser
    {
        ParsedOptions parsed;
        // Kept apart from the value because the default depends on the pattern, which may be named
        // later on the line.
        bool repeatsGiven = false;

        // Keeps the first message, so follow-on errors don't hide the cause. The constant false
        // lets a reader report and return in one statement.
        bool fail (const juce::String& message)
        {
            if (parsed.error.isEmpty())
                parsed.error = message;

            return false;
        }

        // Both limits are inclusive, and the target keeps its old value when the text is refused.
        bool readNumber (const juce::String& option, const juce::String& text, double low, double high, double& target)
        {
            const auto value = parseNumber (text);

            if (! value || *value < low || *value > high)
                return fail (option + " needs a number from " + juce::String (low) + " to " + juce::String (high) + ", not \"" + text + "\"");

            target = *value;
            return true;
        }

        // Converts a time signature to a bar length in quarter notes; only that length is stored,
        // so 3/4 and 6/8 both become 3.
        bool meter (const juce::String& text)
        {
            const auto numerator = parseInteger (text.upToFirstOccurrenceOf ("/", false, false));
            const auto denominator = parseInteger (text.fromFirstOccurrenceOf ("/", false, false));
            // The tests run from left to right, so the denominator is read only if it parsed, and
            // zero is gone before the later division. 1, 2, 4, 8, 16, 32 and 64 pass.
            const auto powerOfTwo = denominator && *denominator > 0 && *denominator <= 64 && juce::isPowerOfTwo (*denominator);

            if (! text.contains ("/") || ! numerator || *numerator < 1 || ! powerOfTwo)
                return fail ("--meter needs a time signature such as 4/4, 3/4 or 7/8, not \"" + text + "\"");

            // The 4.0 makes this a floating-point division: 7/8 gives 7 * 4.0 / 8 = 3.5, not 3.
            const auto beatsPerBar = *numerator * 4.0 / *denominator;

            // A valid signature can still be out of range: 1/16 gives 0.25 and passes, 1/32 gives
            // 0.125 and is refused, as is 33/4 with 33.
            if (beatsPerBar < 0.25 || beatsPerBar > 32.0)
                return fail ("--meter " + text + " gives a bar of " + juce::String (beatsPerBar) + " beats; use a bar of 0.25 to 32 beats");

            parsed.options.settings.beatsPerBar = beatsPerBar;
            return true;
        }

        // Stores one value under its option name. parse() ignores the result and relies on the
        // recorded error, so a refusal must go through fail.
        bool option (const juce::String& name, const juce::String& value)
        {
            auto& options = parsed.options;
            auto& settings = options.settings;

            if (name == "-o" || name == "--output")
            {
                options.output = value;
                return true;
            }

            if (name == "--pattern")
            {
                // The position in this list also indexes defaultRepeats, so the two must keep the
                // same order and length.
                const auto pattern = parseChoice (value, { "straight", "roll", "syncopated" });

                if (! pattern)
                    return fail ("--pattern needs straight, roll or syncopated, not \"" + value + "\"");

                settings.pattern = *pattern;
                return true;
            }

            if (name == "--repeats")
            {
                const auto repeats = parseInteger (value);

                // The bound is Sequence::maxHits, but the message and the help text spell out 12;
                // they have to change together.
                if (! repeats || *repeats < 1 || *repeats > Sequence::maxHits)
                    return fail ("--repeats needs a whole number from 1 to 12, not \"" + value + "\"");

                settings.repeats = *repeats;
                repeatsGiven = true;
                return true;
            }

            if (name == "--division")
            {
                const auto division = parseInteger (value);

                // Checked against the list rather than a range, so 12 or 64 is refused.
                if (! division || (*division != 4 && *division != 8 && *division != 16 && *division != 32))
                    return fail ("--division needs 4, 8, 16 or 32, not \"" + value + "\"");

                settings.division = *division;
                return true;
            }

            if (name == "--rhythm")
            {
                const auto rhythm = parseChoice (value, { "offbeat-a", "push", "broken" });

                if (! rhythm)
                    return fail ("--rhythm needs offbeat-a, push, broken, 0, 1 or 2, not \"" + value + "\"");

                settings.rhythm = *rhythm;
                return true;
            }

            // A double to read into, since readNumber needs one and these two settings are stored
            // as float.
            double number = 0.0;

            if (name == "--build" || name == "--acceleration")
            {
                if (! readNumber (name, value, 0.0, 100.0, number))
                    return false;

                (name == "--build" ? settings.build : settings.acceleration) = (float) number;
                return true;
            }

            // The setting is passed as the target itself, so it changes only when the value is in
            // range.
            if (name == "--bpm")
                return readNumber (name, value, 20.0, 400.0, settings.bpm);

            if (name == "--meter")
                return meter (value);

            if (name == "--start")
                return readNumber (name, value, 0.0, 10.0, options.start);

            if (name == "--end")
                return readNumber (name, value, 0.0, 10.0, options.end);

            if (name == "--rate")
            {
                // Only the form is checked here: the renderer judges the rate itself,
                // with the message every caller shows.
                const auto rate = parseNumber (value);

                if (! rate || *rate <= 0.0)
                    return fail ("--rate needs a sample rate in Hz, such as 48000, not \"" + value + "\"");

                options.rate = rate;
                return true;
            }

            // Reached only for a name that takesValue lists but no branch above handles.
            return fail ("unknown option " + name);
        }

        // Tells parse() whether to use up the next argument as a value. A new option with a value
        // needs an entry here as well as a branch in option().
        static bool takesValue (const juce::String& name)
        {
            return juce::StringArray { "-o", "--output", "--pattern", "--repeats", "--division", "--build", "--acceleration",
                "--rhythm", "--bpm", "--meter", "--start", "--end", "--rate" }
                .contains (name);
        }

        // Goes on after an error, though only the first message survives. When an option is
        // repeated, the last accepted value wins.
        void parse (const juce::StringArray& arguments)
        {
            auto& options = parsed.options;
            bool startGiven = false, endGiven = false;

            for (int i = 0; i < arguments.size(); ++i)
            {
                const auto& argument = arguments[i];

                // Ends the walk at once: later arguments stay unread and the closing checks are
                // skipped, so --help needs no file names.
                if (argument == "-h" || argument == "--help")
                {
                    options.help = true;
                    return;
                }

                if (argument == "--force")
                {
                    options.force = true;
                    continue;
                }

                if (argument == "--json")
                {
                    options.json = true;
                    continue;
                }

                // A lone "-" has length 1 and is therefore taken as a file name.
                if (argument.startsWith ("-") && argument.length() > 1)
                {
                    // Splits at the first equals sign only: "--output=a=b.wav" gives the name
                    // --output and the value a=b.wav. Without a sign the whole argument is the
                    // name.
                    auto name = argument.upToFirstOccurrenceOf ("=", false, false);
                    const auto inlineValue = argument.contains ("=");

                    if (! takesValue (name))
                    {
                        fail ("unknown option " + name);
                        continue;
                    }

                    // Tested before the value is fetched, so the index never runs past the last
                    // argument.
                    if (! inlineValue && i + 1 >= arguments.size())
                    {
                        fail (name + " needs a value");
                        continue;
                    }

                    // The increment skips the value in the next round. The next argument is taken
                    // even if it starts with a minus, so "--start -1" reaches the range check and
                    // gets its message.
                    const auto value = inlineValue ? argument.fromFirstOccurrenceOf ("=", false, false) : arguments[++i];
                    // Noted for both ways of writing the value, as the order check after the loop
                    // needs to know whether either end was chosen.
                    startGiven = startGiven || name == "--start";
                    endGiven = endGiven || name == "--end";
                    option (name, value);
                    continue;
                }

                // Options and the input may come in any order; a second plain argument is an
                // error, not a replacement.
                if (options.input.isNotEmpty())
                {
                    fail ("only one INPUT file, please (also got \"" + argument + "\")");
                    continue;
                }

                options.input = argument;
            }

            // The required names are checked after the walk, so an earlier, more specific error
            // takes precedence.
            if (options.input.isEmpty())
                fail ("no INPUT file given");

            if (options.output.isEmpty())
                fail ("no OUTPUT file given (-o OUTPUT)");

            // Has to wait for the end of the loop, when the pattern is final: "--pattern roll"
            // without --repeats gives 6. An explicit count is kept whatever the pattern.
            if (! repeatsGiven)
                options.settings.repeats = defaultRepeats[options.settings.pattern];

            // Only an explicit selection is held to its order: the default one is clamped to short inputs.
            if ((startGiven || endGiven) && options.start >= options.end)
                fail ("--start (" + juce::String (options.start) + " s) must come before --end (" + juce::String (options.end) + " s)");
        }
    };
} // namespace

ParsedOptions parseOptions (const juce::StringArray& arguments)
{
    Parser parser;
    // Set before parsing, so that --bpm can overwrite it.
    parser.parsed.options.settings.bpm = 140.0;
    parser.parse (arguments);
    return parser.parsed;
}

juce::String helpText()
{
    // A raw string, so line breaks and quotes appear exactly as typed. The JSON fields it lists
    // are those that describe() in the renderer writes.
    return R"(Usage: plinket-render INPUT -o OUTPUT [options]

Renders a lead-in: a rhythmic run of copies of one word cut from INPUT,
written to OUTPUT as a 24-bit WAV. The lead-in holds the repeats only; place
it so that its end meets the start of the phrase the word came from.

INPUT is a WAV, AIFF or FLAC file of 20 ms to 10 seconds at 8 to 384 kHz
(the first two channels of a wider file are used).

Options:
  -o, --output OUTPUT    the WAV file to write (required). An existing file is
                         never replaced unless --force is given.
  --pattern NAME         straight (default), roll or syncopated
  --repeats N            number of copies, 1 to 12 (default: 2 for straight,
                         6 for roll, 3 for syncopated)
  --division D           note value of one step: 4, 8 (default), 16 or 32
                         (quarter, eighth, sixteenth, thirty-second notes)
  --build PCT            crescendo from the first copy to the last, 0 to 100
                         (default 30: the first copy plays at 70 %)
  --acceleration PCT     roll only: how much shorter each copy gets, 0 to 100
                         (default 60)
  --rhythm R             syncopated only: offbeat-a (default), push or broken,
                         or 0, 1, 2
  --bpm BPM              tempo in quarter notes per minute, 20 to 400
                         (default 140)
  --meter N/D            time signature, for syncopated bars (default 4/4)
  --start SECONDS        start of the word in INPUT (default 0); it must lie
                         before the end of INPUT
  --end SECONDS          end of the word in INPUT (default 0.25); a selection
                         past the end of INPUT stops at its end
  --rate HZ              sample rate of OUTPUT, 8000 to 384000
                         (default: the rate of INPUT)
  --force                replace OUTPUT if it exists
  --json                 print a JSON description of the lead-in on stdout:
                         beats, seconds, hits (beat, availableBeats, gain),
                         sampleRate, samples, channels, trimmed, output
  -h, --help             show this help

Without --json the path of the written file is printed.
OUTPUT is written under a temporary name in its folder and renamed when
complete, so a failed run never leaves a partial file.

Exit status: 0 on success, 1 for bad usage or input (including a lead-in
that cannot be rendered), 2 when OUTPUT could not be written.
)";
}

} // namespace plinket::tool
