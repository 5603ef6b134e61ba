#include "plugin/Processor.h"
#include "editor/Editor.h"

// The entry the framework's wrappers call once per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlinketProcessor();
}

juce::AudioProcessorEditor* PlinketProcessor::createEditor()
{
    return new PlinketEditor (*this);
}
