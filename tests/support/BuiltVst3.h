#pragma once

// The built VST3 bundle loaded through JUCE's own VST3 hosting, as a host
// scans and instantiates it. Needs PLINKET_VST3_BINARY, the bundle's binary:
// <bundle>/Contents/x86_64-linux/<name>.so.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

inline juce::File builtVst3Bundle()
{
    return juce::File (PLINKET_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

inline juce::PluginDescription describeBuiltVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, builtVst3Bundle().getFullPathName());
    return found.size() == 1 ? *found[0] : juce::PluginDescription();
}

inline std::unique_ptr<juce::AudioPluginInstance> instantiateBuiltVst3 (double rate = 48000.0, int block = 512)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::String error;
    auto instance = formats.createPluginInstance (describeBuiltVst3(), rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

/** JUCE's VST3 component state inside the host-side state: the processor's
    block first, then the wrapper's own data. Empty when there is none. */
inline juce::MemoryBlock vst3ComponentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;

    if (head != nullptr && head->getChildByName ("IComponent") != nullptr)
        component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());

    return component;
}
