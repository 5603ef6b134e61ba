#pragma once

#include "engine/Plinket.h"

#include <optional>

namespace plinket::tool
{

/** What one run of plinket-render was asked to do. */
struct RenderOptions
{
    juce::String input;
    juce::String output;
    Settings settings;
    double start = 0.0; // seconds into the input
    double end = 0.25; // seconds into the input
    std::optional<double> rate; // the input's own rate when not given
    bool force = false;
    bool json = false;
    bool help = false;
};

/** The parsed options, or the reason they are unusable. */
struct ParsedOptions
{
    RenderOptions options;
    juce::String error;
};

ParsedOptions parseOptions (const juce::StringArray& arguments);

juce::String helpText();

} // namespace plinket::tool
