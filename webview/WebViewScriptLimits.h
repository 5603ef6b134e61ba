#pragma once

#include <cstddef>

/*  The most a message from the page may hold. Without JUCE, so that the
    helper process, which has none, checks the same limits as the component. */
namespace plinket::webview
{
/** Bytes of UTF-8, and arrays or objects inside one another. The page's own
    messages stay far below both. */
constexpr std::size_t maxScriptMessageBytes = 64 * 1024;
constexpr int maxJsonDepth = 32;
} // namespace plinket::webview
