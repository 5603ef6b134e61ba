#pragma once

#include "webview/WebViewFrames.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

/*  The page's files: served from memory under one address, never from disk
    or the network. */
namespace plinket::webview
{
struct PageResource
{
    std::vector<std::byte> data;
    juce::String mimeType;
};

/** Receives paths that begin with "/" (the root itself is "/"), including any
    query text; returns nothing for "not found". */
using ResourceProvider = std::function<std::optional<PageResource> (const juce::String& path)>;

/** The scheme the helper serves the files under, and their root address. */
inline constexpr const char* resourceScheme = "juce";
inline constexpr const char* resourceRoot = "juce://juce.backend/";

/** The answer to a resourceRequest frame: the file, or a 404 for an address
    outside the root or a file the provider does not have. Nothing for a
    malformed request. */
std::optional<Frame> answerResourceRequest (const Frame& request, const ResourceProvider& provider);
} // namespace plinket::webview
