// The LV2 build as a Linux host runs it through lilv: one `run` per 512-sample
// stereo block against the bare vector add that the VST3 processBlock figure
// is divided by, and the wait when a host discovers and instantiates it.

#include "Lv2Host.h"

#include "BlockRatioReporter.h"
#include "VectorAddBench.h"

namespace
{

using namespace plinket::lv2test;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Blocks as hosts run them: the transport position only when it changes
    (here: never after the first block), or in every block. */
void runBlocks (benchmark::State& state, bool positionInEveryBlock)
{
    Lv2World world (PLINKET_LV2_BUNDLE);
    Lv2Instance instance (world, world.plugin (PLINKET_LV2_URI), rate, blockSize);

    if (! instance.valid())
    {
        state.SkipWithError ("the plug-in did not instantiate");
        return;
    }

    instance.setEvents (TimePosition { true, 120.0 });
    instance.process (blockSize);

    if (! positionInEveryBlock)
        instance.setEvents (std::nullopt);

    for (auto _ : state)
        instance.process (blockSize);
}

void lv2Run (benchmark::State& state) { runBlocks (state, false); }
void lv2RunWithTimePositionInEveryBlock (benchmark::State& state) { runBlocks (state, true); }

void lv2DiscoverBundle (benchmark::State& state)
{
    for (auto _ : state)
    {
        // lilv reads the plug-in's description only when it is asked for.
        Lv2World world (PLINKET_LV2_BUNDLE);
        benchmark::DoNotOptimize (lilv_plugin_get_num_ports (world.plugin (PLINKET_LV2_URI)));
    }
}

void lv2Instantiate (benchmark::State& state)
{
    Lv2World world (PLINKET_LV2_BUNDLE);
    const auto* plugin = world.plugin (PLINKET_LV2_URI);

    for (auto _ : state)
    {
        Lv2Instance instance (world, plugin, rate, blockSize);
        benchmark::DoNotOptimize (instance.instance);
    }
}

BENCHMARK (lv2Run);
BENCHMARK (lv2RunWithTimePositionInEveryBlock);
BENCHMARK (vectorAdd);
BENCHMARK (lv2DiscoverBundle)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (lv2Instantiate)->Unit (benchmark::kMillisecond)->Iterations (20);

} // namespace

int main (int argc, char** argv)
{
    BlockRatioReporter reporter ("vectorAdd", {
        { "lv2Run", "LV2 run / vector add, CPU time per 512-sample stereo block" },
        { "lv2RunWithTimePositionInEveryBlock", "LV2 run with a time position in every block / vector add" } });

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
