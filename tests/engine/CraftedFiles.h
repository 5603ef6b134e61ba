#pragma once

// Audio files written byte by byte, the way someone crafting a hostile file
// would: headers that JUCE's readers trust, with the fields that break them.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

namespace plinket::test
{

class Bytes
{
public:
    Bytes& id (const char* text)
    {
        out.write (text, 4);
        return *this;
    }

    Bytes& le16 (unsigned value) { return put ({ value, value >> 8 }); }
    Bytes& le32 (std::uint32_t v) { return put ({ v, v >> 8, v >> 16, v >> 24 }); }
    Bytes& be16 (unsigned value) { return put ({ value >> 8, value }); }
    Bytes& be32 (std::uint32_t v) { return put ({ v >> 24, v >> 16, v >> 8, v }); }

    Bytes& zeros (size_t count)
    {
        out.writeRepeatedByte (0, count);
        return *this;
    }

    Bytes& append (const juce::MemoryBlock& block)
    {
        out.write (block.getData(), block.getSize());
        return *this;
    }

    juce::MemoryBlock block() const { return out.getMemoryBlock(); }

private:
    Bytes& put (std::initializer_list<std::uint32_t> bytes)
    {
        for (const auto b : bytes)
            out.writeByte ((char) (b & 0xff));

        return *this;
    }

    juce::MemoryOutputStream out;
};

/** A PCM WAV of silence at 8 kHz; RIFF's size covers whatever follows.
    Non-zero `claimedDataBytes` and `bytesPerSecond` replace the true values. */
inline juce::MemoryBlock craftedWav (unsigned channels, unsigned bits, std::uint32_t frames = 800,
                                     const juce::MemoryBlock& chunkAfterData = {},
                                     std::uint32_t claimedDataBytes = 0, std::uint32_t bytesPerSecond = 0)
{
    constexpr std::uint32_t rate = 8000;
    const auto frameBytes = channels * bits / 8;
    const auto dataBytes = frames * frameBytes;
    const auto rest = 4 + (8 + 16) + (8 + dataBytes) + (std::uint32_t) chunkAfterData.getSize();

    return Bytes()
        .id ("RIFF")
        .le32 (rest)
        .id ("WAVE")
        .id ("fmt ")
        .le32 (16)
        .le16 (1)
        .le16 (channels)
        .le32 (rate)
        .le32 (bytesPerSecond != 0 ? bytesPerSecond : rate * frameBytes)
        .le16 (frameBytes)
        .le16 (bits)
        .id ("data")
        .le32 (claimedDataBytes != 0 ? claimedDataBytes : dataBytes)
        .zeros (dataBytes)
        .append (chunkAfterData)
        .block();
}

/** A LIST/adtl chunk whose size claims `claimed` bytes, holding one short label. */
inline juce::MemoryBlock adtlList (std::uint32_t claimed)
{
    return Bytes().id ("LIST").le32 (claimed).id ("adtl").id ("labl").le32 (8).le32 (1).id ("cue\0").block();
}

/** A 16-bit AIFF of silence at 8 kHz. */
inline juce::MemoryBlock craftedAiff (unsigned channels, std::uint32_t frames = 800, std::uint32_t claimedSoundBytes = 0)
{
    const auto dataBytes = frames * channels * 2;
    const auto soundBytes = claimedSoundBytes != 0 ? claimedSoundBytes : 8 + dataBytes;

    // 8000 as an 80-bit extended float: exponent 16383 + 12, mantissa 8000 << 51.
    return Bytes()
        .id ("FORM")
        .be32 (4 + (8 + 18) + (8 + 8 + dataBytes))
        .id ("AIFF")
        .id ("COMM")
        .be32 (18)
        .be16 (channels)
        .be32 (frames)
        .be16 (16)
        .be16 (0x400b)
        .be32 (0xfa000000)
        .be32 (0)
        .id ("SSND")
        .be32 (soundBytes)
        .be32 (0)
        .be32 (0)
        .zeros (dataBytes)
        .block();
}

/** The FLAC marker and a stream information block, then a block claiming `claimed` bytes. */
inline juce::MemoryBlock flacWithBlockOf (std::uint32_t claimed)
{
    Bytes bytes;
    bytes.id ("fLaC").le32 (0x22000000); // stream information, not last, 34 bytes
    bytes.be16 (4096).be16 (4096).zeros (6);
    bytes.be32 ((8000u << 12) | (1u << 9) | (15u << 4)).zeros (4 + 16); // 8 kHz, 2 channels, 16 bits
    bytes.be32 ((0x84u << 24) | (claimed & 0xffffff)); // last block: a comment
    return bytes.zeros (16).block();
}

/** A WAV laid out as the plug-in embeds its source in a saved state: JUCE's
    writer's JUNK padding, 32-bit float, one data chunk. Sample i of every
    channel is (i + 1) * 1e-5. */
inline juce::MemoryBlock savedSourceWav (unsigned channels, std::uint32_t frames, std::uint32_t rate)
{
    const auto dataBytes = frames * channels * 4;
    Bytes bytes;
    bytes.id ("RIFF").le32 (96 + dataBytes).id ("WAVE").id ("JUNK").le32 (52).zeros (52);
    bytes.id ("fmt ").le32 (16).le16 (3).le16 (channels).le32 (rate).le32 (rate * channels * 4).le16 (channels * 4).le16 (32);
    bytes.id ("data").le32 (dataBytes);

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const auto sample = (float) (i + 1) * 1.0e-5f;
        std::uint32_t bits = 0;
        std::memcpy (&bits, &sample, 4);

        for (unsigned c = 0; c < channels; ++c)
            bytes.le32 (bits);
    }

    return bytes.block();
}

} // namespace plinket::test
