#include "plugin/Processor.h"

// The sanitizer builds carry the processor only: no window, no web view.
juce::AudioProcessorEditor* PlinketProcessor::createEditor()
{
    return nullptr;
}
