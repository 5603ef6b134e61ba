/*
 * Decides from a file's leading bytes and chunk table whether a decoder may be given the stream.
 * checkAudioHeader picks the container by its magic bytes and hands over to checkWav, checkAiff or
 * checkFlac, which walk chunks or metadata blocks by absolute position and stop at the first
 * fault. The result carries an error text, empty when the header is accepted. The only shared
 * state is the stream's position, which every read sets afresh. isSavedSourceWav stands apart: it
 * matches a block of memory against one fixed layout.
 */
#include "AudioFileHeader.h"

#include <cstring>

namespace plinket
{

namespace
{
    constexpr auto unreadable = "Could not read this audio file.";
    constexpr auto damaged = "Could not read this audio file: it is damaged (a part of it runs past its end).";

    // A header never needs more chunks than this; walking millions of tiny
    // ones would only stall the load.
    constexpr int maxChunks = 4096;

    using Bytes = const unsigned char*;

    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never
    // reaches the sign bit of an int.
    juce::uint32 le32 (Bytes b) noexcept { return (juce::uint32) b[0] | ((juce::uint32) b[1] << 8) | ((juce::uint32) b[2] << 16) | ((juce::uint32) b[3] << 24); }
    juce::uint16 le16 (Bytes b) noexcept { return (juce::uint16) (b[0] | (b[1] << 8)); }
    // The high half is widened first, because shifting a 32-bit value by 32 is undefined.
    juce::uint64 le64 (Bytes b) noexcept { return le32 (b) | ((juce::uint64) le32 (b + 4) << 32); }
    juce::uint32 be32 (Bytes b) noexcept { return ((juce::uint32) b[0] << 24) | ((juce::uint32) b[1] << 16) | ((juce::uint32) b[2] << 8) | (juce::uint32) b[3]; }
    juce::uint16 be16 (Bytes b) noexcept { return (juce::uint16) ((b[0] << 8) | b[1]); }

    bool is (Bytes b, const char* id) noexcept { return std::memcmp (b, id, 4) == 0; }

    // A short read counts as failure, so callers never use a partly filled buffer.
    bool readAt (juce::InputStream& stream, juce::int64 position, unsigned char* destination, int size)
    {
        return stream.setPosition (position) && stream.read (destination, size) == size;
    }

    AudioHeader refused (AudioContainer container, const juce::String& error)
    {
        return { container, error };
    }

    AudioHeader tooManyChannels (AudioContainer container, int channels)
    {
        return refused (container, "Could not read this audio file: it has " + juce::String (channels)
                                       + " channels, and at most " + juce::String (maxFileChannels) + " can be read.");
    }

    // The sample layouts JUCE's WAV and AIFF readers can step through. Any other
    // size makes their read loop advance by nothing, or by garbage.
    bool usableSampleSize (int bits) noexcept
    {
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }

    AudioHeader checkChannels (AudioContainer container, int channels, int bits)
    {
        // Tested first, so a file with 12 channels gets the message that names the count, not the
        // general one.
        if (channels > maxFileChannels)
            return tooManyChannels (container, channels);

        if (channels < 1 || ! usableSampleSize (bits))
            return refused (container, unreadable);

        return { container, {} };
    }

    AudioHeader checkWavFormat (juce::InputStream& stream, juce::int64 body, juce::uint64 length)
    {
        unsigned char fmt[16];

        if (length < 16 || ! readAt (stream, body, fmt, 16))
            return refused (AudioContainer::wav, unreadable);

        const auto tag = le16 (fmt);

        // PCM, IEEE float and the extensible form that names either.
        if (tag != 1 && tag != 3 && ! (tag == 0xfffe && length >= 40))
            return refused (AudioContainer::wav, unreadable);

        // The channel count sits at offset 2 and the bits per sample at offset 14, both within the
        // 16 bytes that all accepted tags share.
        return checkChannels (AudioContainer::wav, le16 (fmt + 2), le16 (fmt + 14));
    }

    // Walks the chunks the way JUCE's reader does (from the RIFF body up to the
    // RIFF size or the end of the stream), so every chunk it will visit is checked.
    AudioHeader checkWav (juce::InputStream& stream, Bytes head, juce::int64 total)
    {
        const auto rf64 = is (head, "RF64");
        juce::int64 position = 12;
        // The RIFF size leaves out the eight bytes of id and size before it. The sum is made in 64
        // bits, so a size near 4 GiB does not wrap.
        juce::uint64 end = 8 + (juce::uint64) le32 (head + 4);
        juce::uint64 rf64DataLength = 0;

        if (rf64)
        {
            // In RF64 this chunk must come first: an 8-byte chunk header, the 64-bit RIFF size,
            // then the 64-bit data size.
            unsigned char ds64[8 + 16];

            if (! readAt (stream, 12, ds64, (int) sizeof (ds64)) || ! is (ds64, "ds64") || le32 (ds64 + 4) < 28)
                return refused (AudioContainer::wav, unreadable);

            const auto length = le32 (ds64 + 4);

            if (20 + (juce::int64) length > total)
                return refused (AudioContainer::wav, damaged);

            end = 8 + le64 (ds64 + 8);
            rf64DataLength = le64 (ds64 + 16);
            // 20 is the 12-byte file header plus the 8-byte ds64 header, so a 28-byte ds64 puts
            // the next chunk at 48. An odd length adds a pad byte.
            position = 20 + (juce::int64) length + (length & 1);
        }

        auto sawFormat = false, sawData = false;

        // Each turn moves on by at least eight bytes, so even zero-length chunks cannot hold the
        // walk in place.
        for (int chunks = 0; (juce::uint64) position < end && position < total; ++chunks)
        {
            unsigned char chunk[8];

            if (chunks == maxChunks)
                return refused (AudioContainer::wav, unreadable);

            if (! readAt (stream, position, chunk, 8))
                break; // a torn header at the very end: the reader stops there too

            const auto body = position + 8;
            juce::uint64 length = le32 (chunk + 4);

            // RF64 takes the data size from ds64, as the 32-bit field cannot hold a large one. A
            // ds64 size of zero leaves the chunk's own field in force.
            if (rf64 && is (chunk, "data") && rf64DataLength > 0)
                length = rf64DataLength;

            // Compared with the bytes left rather than added to body, so a huge 64-bit length
            // cannot overflow the sum.
            if (length > (juce::uint64) (total - body))
                return refused (AudioContainer::wav, damaged);

            if (is (chunk, "fmt "))
            {
                // Repeated format chunks are checked too, so a good first one cannot hide a bad
                // second.
                auto format = checkWavFormat (stream, body, length);

                if (format.error.isNotEmpty())
                    return format;

                sawFormat = true;
            }
            else if (is (chunk, "data"))
            {
                sawData = true;
            }

            // Chunks start on even offsets: a 5-byte body is followed by a pad byte, so the walk
            // moves on by 6.
            position = body + (juce::int64) (length + (length & 1));
        }

        // Both chunks must have been met, in either order.
        if (! sawFormat || ! sawData)
            return refused (AudioContainer::wav, unreadable);

        return { AudioContainer::wav, {} };
    }

    AudioHeader checkAiff (juce::InputStream& stream, Bytes head, juce::int64 total)
    {
        // JUCE reads the FORM size as a signed number.
        const auto end = 8 + (juce::int64) (juce::int32) be32 (head + 4);
        juce::int64 position = 12;
        auto sawCommon = false, sawData = false;

        // A FORM size of 0x80000000 or more makes end less than 12, so the loop never runs and the
        // file is refused for lacking both chunks.
        for (int chunks = 0; position < end && position < total; ++chunks)
        {
            unsigned char chunk[8];

            if (chunks == maxChunks)
                return refused (AudioContainer::aiff, unreadable);

            if (! readAt (stream, position, chunk, 8))
                break;

            const auto body = position + 8;
            const auto length = (juce::int64) be32 (chunk + 4);

            if (length > total - body)
                return refused (AudioContainer::aiff, damaged);

            if (is (chunk, "COMM"))
            {
                unsigned char common[8];

                // A COMM body has at least 18 bytes: channels (2), frame count (4), sample size
                // (2) and an 80-bit rate. The first 8 are enough here.
                if (length < 18 || ! readAt (stream, body, common, 8))
                    return refused (AudioContainer::aiff, unreadable);

                auto format = checkChannels (AudioContainer::aiff, be16 (common), be16 (common + 6));

                if (format.error.isNotEmpty())
                    return format;

                sawCommon = true;
            }
            else if (is (chunk, "SSND"))
            {
                sawData = true;
            }

            const auto next = body + length;
            // Rounds up to an even offset: a 5-byte body at 20 ends at 25, so the next chunk
            // starts at 26.
            position = next + (next & 1);
        }

        if (! sawCommon || ! sawData)
            return refused (AudioContainer::aiff, unreadable);

        return { AudioContainer::aiff, {} };
    }

    // The stream information block comes first; every block must lie inside the file.
    AudioHeader checkFlac (juce::InputStream& stream, juce::int64 start, juce::int64 total)
    {
        // Skips the four-byte marker; start is not zero when an ID3v2 tag precedes it.
        auto position = start + 4;

        for (int blocks = 0;; ++blocks)
        {
            unsigned char block[4 + 34];

            if (blocks == maxChunks || ! readAt (stream, position, block, 4))
                return refused (AudioContainer::flac, unreadable);

            // The top bit of the first byte flags the last block, the other seven give the type,
            // and the next three bytes hold a big-endian length.
            const auto type = block[0] & 0x7f;
            const auto length = (juce::int64) ((block[1] << 16) | (block[2] << 8) | block[3]);

            if (length > total - position - 4)
                return refused (AudioContainer::flac, damaged);

            if (blocks == 0)
            {
                // Reads the block again from its header, now with the 34-byte body, which is why
                // the offsets below are written as 4 plus the place in the body.
                if (type != 0 || length != 34 || ! readAt (stream, position, block, (int) sizeof (block)))
                    return refused (AudioContainer::flac, unreadable);

                // 20 bits of rate, 3 of channels - 1, 5 of bits - 1.
                const auto channels = ((block[4 + 12] >> 1) & 7) + 1;
                // The field straddles two bytes: 16-bit audio stores 15, as a 0 in the low bit of
                // the first byte and 15 in the top half of the second.
                const auto bits = (((block[4 + 12] & 1) << 4) | (block[4 + 13] >> 4)) + 1;

                if (channels > maxFileChannels || bits < 4)
                    return channels > maxFileChannels ? tooManyChannels (AudioContainer::flac, channels) : refused (AudioContainer::flac, unreadable);
            }
            else if (type == 127)
            {
                // FLAC declares this type invalid, since such a block could be mistaken for a
                // frame's sync code.
                return refused (AudioContainer::flac, unreadable);
            }

            position += 4 + length;

            // Tested after the length check, so the last block is also known to end inside the
            // file.
            if ((block[0] & 0x80) != 0)
                return { AudioContainer::flac, {} };
        }
    }

    // An ID3v2 tag may come before the FLAC marker; its size is stored 7 bits per byte.
    juce::int64 flacStart (juce::InputStream& stream, Bytes head)
    {
        // Without a tag the marker is expected at offset 0; a tag header that cannot be read gives
        // -1, which the caller rejects.
        if (! (head[0] == 'I' && head[1] == 'D' && head[2] == '3'))
            return 0;

        unsigned char tag[10];

        if (! readAt (stream, 0, tag, 10))
            return -1;

        // Size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257. The size leaves out the 10-byte tag
        // header, so the marker is then at 267, or at 277 when the flag for a 10-byte footer is
        // set.
        const auto size = ((juce::int64) (tag[6] & 0x7f) << 21) | ((tag[7] & 0x7f) << 14) | ((tag[8] & 0x7f) << 7) | (tag[9] & 0x7f);
        return 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
    }
} // namespace

AudioHeader checkAudioHeader (juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    unsigned char head[12] = {};

    if (total < 12 || ! readAt (stream, 0, head, 12))
        return refused (AudioContainer::none, unreadable);

    if ((is (head, "RIFF") || is (head, "RF64")) && is (head + 8, "WAVE"))
        return checkWav (stream, head, total);

    if (is (head, "FORM") && (is (head + 8, "AIFF") || is (head + 8, "AIFC")))
        return checkAiff (stream, head, total);

    const auto start = flacStart (stream, head);
    unsigned char marker[4];

    if (start >= 0 && start <= total - 4 && readAt (stream, start, marker, 4) && is (marker, "fLaC"))
        return checkFlac (stream, start, total);

    return refused (AudioContainer::none, unreadable);
}

bool isSavedSourceWav (const void* data, std::size_t size)
{
    // Both accepted layouts add up to this: 12 + (8 + 52) + (8 + 16) + 8 for plain float, and 12 +
    // (8 + 28) + (8 + 40) + 8 for extensible.
    constexpr std::size_t headerSize = 104;
    const auto* b = static_cast<Bytes> (data);

    // A header with no samples after it is refused, and the upper limit keeps the size within what
    // the 32-bit fields can state.
    if (data == nullptr || size <= headerSize || size > 0xffffffffu)
        return false;

    if (! is (b, "RIFF") || le32 (b + 4) != size - 8 || ! is (b + 8, "WAVE") || ! is (b + 12, "JUNK"))
        return false;

    // The writer pads with JUNK so that both format chunks end at the same place.
    const auto junk = le32 (b + 16);
    const auto extensible = junk == 28;

    if (! (junk == 52 || extensible))
        return false;

    const auto* fmt = b + 20 + junk;
    const auto* format = fmt + 8;

    if (! is (fmt, "fmt ") || le32 (fmt + 4) != (extensible ? 40u : 16u) || le16 (format) != (extensible ? 0xfffe : 3))
        return false;

    const auto channels = (std::size_t) le16 (format + 2);

    // The frame size must be four bytes per channel, so stereo needs 8.
    if (channels < 1 || channels > (std::size_t) maxFileChannels || le16 (format + 12) != channels * 4 || le16 (format + 14) != 32)
        return false;

    if (extensible)
    {
        // cbSize 22, 32 valid bits, and the IEEE float sub-format.
        static constexpr unsigned char floatFormat[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };

        // The channel mask at offset 20 is the one extension field not compared, so any speaker
        // layout passes.
        if (le16 (format + 16) != 22 || le16 (format + 18) != 32 || std::memcmp (format + 24, floatFormat, 16) != 0)
            return false;
    }

    // The data header starts at offset 96 in both layouts. Its size must match the remaining bytes
    // exactly, so nothing can follow the samples.
    const auto* chunk = b + headerSize - 8;
    const auto dataSize = (std::size_t) le32 (chunk + 4);
    return is (chunk, "data") && dataSize == size - headerSize && dataSize % (channels * 4) == 0;
}

} // namespace plinket
