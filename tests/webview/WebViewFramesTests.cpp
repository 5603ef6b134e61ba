/*
 * Checks the framing that turns a byte stream back into messages. Streams are built with
 * encodeFrame, or by hand with lengthBytes, and go into a FrameReader through append; next then
 * gives out whole frames until it has none. The tests pin that split points do not matter, that a
 * bad body costs only its own frame, and that an oversized length ends the stream. parseNumber,
 * which accepts plain decimal digits only, is checked last.
 */
#include "webview/WebViewFrames.h"

#include <gtest/gtest.h>

using namespace plinket::webview;

namespace
{
// Stops when next gives nothing, which can mean an incomplete frame or a broken stream, so callers
// look at isBroken as well.
std::vector<Frame> readAll (FrameReader& reader)
{
    std::vector<Frame> frames;

    while (auto frame = reader.next())
        frames.push_back (std::move (*frame));

    return frames;
}

// Puts the lowest byte first: 10 becomes 0a 00 00 00. The same layout serves for the frame length
// and for the length of a field inside it.
std::string lengthBytes (std::uint32_t value)
{
    std::string out;

    for (int i = 0; i < 4; ++i)
        out.push_back ((char) ((value >> (8 * i)) & 0xffu));

    return out;
}

// Covers a frame with no fields as against one empty field, and a field far longer than the
// 4093-byte chunks. The explicit 12 keeps the leading zero byte, where a plain C string would end,
// and takes in the literal's closing zero.
const std::vector<Frame> sampleFrames {
    { FrameType::start, { "juce", "(function () {})();", "ff151515" } },
    { FrameType::pageGone, {} },
    { FrameType::resourceResponse, { "7", "200", "image/png", std::string ("\0\x01\xff\x80 binary", 12) } },
    { FrameType::scriptMessage, { std::string (300000, 'x') } },
    { FrameType::navigate, { "" } },
};
} // namespace

TEST (WebViewFrames, FramesSurviveAnySplitOfTheStream)
{
    std::string stream;

    for (auto& frame : sampleFrames)
        stream += encodeFrame (frame);

    // Byte by byte, in uneven chunks, and all at once.
    for (std::size_t chunk : { std::size_t (1), std::size_t (3), std::size_t (4093), stream.size() })
    {
        FrameReader reader;
        std::vector<Frame> frames;

        for (std::size_t pos = 0; pos < stream.size(); pos += chunk)
        {
            reader.append (stream.data() + pos, std::min (chunk, stream.size() - pos));

            for (auto& frame : readAll (reader))
                frames.push_back (std::move (frame));
        }

        // Must stop the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ (frames.size(), sampleFrames.size()) << "chunk " << chunk;

        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            EXPECT_EQ (frames[i].type, sampleFrames[i].type);
            EXPECT_EQ (frames[i].fields, sampleFrames[i].fields);
        }

        EXPECT_FALSE (reader.isBroken());
    }
}

TEST (WebViewFrames, MalformedFramesAreSkippedAndTheNextOneIsRead)
{
    const std::vector<std::string> malformed {
        std::string(),                                   // no type byte
        std::string ("\x44") + lengthBytes (10) + "abc", // field longer than the frame
        std::string ("\x44") + "\x01\x00",               // truncated field length
    };

    for (auto& body : malformed)
    {
        FrameReader reader;
        // The outer length is right even though the body is not, so the reader can still find
        // where the next frame starts.
        auto stream = lengthBytes ((std::uint32_t) body.size()) + body + encodeFrame ({ FrameType::pageLoaded, { "after" } });
        reader.append (stream.data(), stream.size());

        auto frames = readAll (reader);
        ASSERT_EQ (frames.size(), 1u);
        EXPECT_EQ (frames[0].type, FrameType::pageLoaded);
        EXPECT_EQ (frames[0].fields, std::vector<std::string> { "after" });
        EXPECT_FALSE (reader.isBroken());
    }
}

TEST (WebViewFrames, AnOversizedLengthBreaksTheStreamForGood)
{
    FrameReader reader;
    // One byte over the limit is enough, and the valid frame behind it must stay unread.
    auto stream = lengthBytes (maxFrameBytes + 1) + encodeFrame ({ FrameType::pageGone, {} });
    reader.append (stream.data(), stream.size());

    EXPECT_FALSE (reader.next().has_value());
    EXPECT_TRUE (reader.isBroken());

    auto more = encodeFrame ({ FrameType::pageGone, {} });
    reader.append (more.data(), more.size());
    EXPECT_FALSE (reader.next().has_value());
}

TEST (WebViewFrames, AFrameIsHeldBackUntilItIsComplete)
{
    FrameReader reader;
    auto stream = encodeFrame ({ FrameType::scriptMessage, { "hello" } });
    reader.append (stream.data(), stream.size() - 1);
    EXPECT_FALSE (reader.next().has_value());

    reader.append (stream.data() + stream.size() - 1, 1);
    auto frame = reader.next();
    ASSERT_TRUE (frame.has_value());
    EXPECT_EQ (frame->fields, std::vector<std::string> { "hello" });
}

TEST (WebViewFrames, NumbersAreReadStrictly)
{
    // 4294967295 is the largest 32-bit value; one more must give nullopt instead of wrapping to 0.
    const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases {
        { "0", 0u },
        { "42", 42u },
        { "4294967295", 4294967295u },
        { "4294967296", std::nullopt },
        { "99999999999", std::nullopt },
        { "", std::nullopt },
        { "-1", std::nullopt },
        { "+1", std::nullopt },
        { " 1", std::nullopt },
        { "1a", std::nullopt },
        { "0x10", std::nullopt },
    };

    for (auto& [text, expected] : cases)
        EXPECT_EQ (parseNumber (text), expected) << "'" << text << "'";
}
