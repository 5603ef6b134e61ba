#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/*  The channel between the web view component and its helper process.

    A frame is: a 32-bit little-endian length of everything after it, one type
    byte, then zero or more fields, each a 32-bit little-endian length followed
    by that many bytes. Numbers travel as decimal text. Shared by both ends, so
    it must stay free of JUCE and GTK.
*/
namespace plinket::webview
{
enum class FrameType : std::uint8_t
{
    // component -> helper
    start = 1,            // scheme, bridge script (empty: no bridge), background colour "aarrggbb"
    navigate = 2,         // url
    runScript = 3,        // script text
    resourceResponse = 4, // request id, status ("200" or "404"), mime type, body
    policyAnswer = 5,     // request id, "1" allow or "0" refuse

    // helper -> component
    ready = 64,             // plug window id
    resourceRequest = 65,   // request id, uri
    navigationRequest = 66, // request id, url
    newWindowRequest = 67,  // request id, url
    scriptMessage = 68,     // message text
    pageLoaded = 69,        // url
    pageGone = 70,          // (none): the web process ended
    pageScale = 71          // device pixels per page pixel (GTK's scale factor of the view)
};

struct Frame
{
    FrameType type {};
    std::vector<std::string> fields;
};

/** Frames larger than this end the channel: a stream that claims one is
    broken or hostile, and there is no way to find the next frame. */
constexpr std::uint32_t maxFrameBytes = 64u * 1024u * 1024u;

std::string encodeFrame (const Frame& frame);

/** Parses a decimal number that fits 32 bits; anything else gives nothing. */
std::optional<std::uint32_t> parseNumber (const std::string& text);

/** Collects bytes as they arrive and hands out whole frames. A frame whose
    fields do not fill it exactly is skipped; an oversized length breaks the
    stream for good. */
class FrameReader
{
public:
    void append (const void* data, std::size_t size);

    /** The next well-formed frame, or nothing until more bytes arrive. */
    std::optional<Frame> next();

    bool isBroken() const noexcept { return broken; }

private:
    std::vector<std::uint8_t> buffer;
    std::size_t readPosition = 0;
    bool broken = false;
};

/** Writes the whole buffer to a blocking socket; false when the peer is gone. */
bool writeAll (int fd, const std::string& bytes);
} // namespace plinket::webview
