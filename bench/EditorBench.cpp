// The editor's costs on the message thread, measured on a headless editor over
// a real processor holding a 10 s stereo source:
//   IdleTick        one tick when nothing changed (render key, state, JSON text,
//                   comparison, transport event)
//   GestureToReady  from a knob's gesture end to the tick that shows the new
//                   lead-in as ready (render on its worker included)

#include "editor/Editor.h"

#include "JuceBenchmarkMain.h"

#include <cmath>

namespace
{
struct OpenEditor
{
    OpenEditor()
    {
        processor.prepareToPlay (48000.0, 512);

        plinket::Source source;
        source.name = "ten seconds.wav";
        source.sampleRate = 48000.0;
        source.audio.setSize (2, 480000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < source.audio.getNumSamples(); ++i)
                source.audio.setSample (c, i, 0.5f * std::sin ((float) i * 0.02f + (float) c));

        processor.replaceSource (std::move (source), true);
        editor.receiveCommand (juce::JSON::parse (R"({"type":"ready"})"));
        settle();
    }

    void settle()
    {
        while (editor.isRendering() || ! editor.renderReady())
        {
            editor.waitForBackgroundWork();
            editor.timerCallback();
        }
    }

    void send (const juce::String& json) { editor.receiveCommand (juce::JSON::parse (json)); }

    PlinketProcessor processor;
    PlinketEditor editor { processor, [] (const juce::Identifier&, const juce::var&) {} };
};

void IdleTick (benchmark::State& state)
{
    OpenEditor open;

    for (auto _ : state)
        open.editor.timerCallback();
}

void GestureToReady (benchmark::State& state)
{
    OpenEditor open;
    int repeats = 3;

    for (auto _ : state)
    {
        state.PauseTiming();
        open.send ("{\"type\":\"begin\",\"id\":\"straight.repeats\"}");
        open.send ("{\"type\":\"set\",\"id\":\"straight.repeats\",\"value\":" + juce::String (repeats) + "}");
        repeats = repeats == 3 ? 4 : 3;
        state.ResumeTiming();

        open.send ("{\"type\":\"end\",\"id\":\"straight.repeats\"}");

        // The tick runs every 1/30 s; a finished render waits for the next one.
        const auto period = std::chrono::microseconds (33333);
        while (! open.editor.renderReady())
        {
            std::this_thread::sleep_for (period);
            open.editor.timerCallback();
        }
    }
}
} // namespace

BENCHMARK (IdleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (GestureToReady)->Unit (benchmark::kMillisecond)->Iterations (20)->UseRealTime();

int main (int argc, char** argv)
{
    return runBenchmarksWithJuce (argc, argv);
}
