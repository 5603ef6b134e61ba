/*
 * Turns frames into bytes and back for a stream socket, where one read may bring part of a frame
 * or several at once. encodeFrame builds the bytes that writeAll sends; on the other side
 * FrameReader::append buffers what arrives and next cuts whole frames from it. readPosition marks
 * how much of the buffer is consumed and never passes its end, so the unsigned subtractions in
 * next cannot wrap.
 */
#include "WebViewFrames.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace plinket::webview
{
namespace
{
    void appendLength (std::string& out, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back ((char) ((value >> (8 * i)) & 0xffu));
    }

    std::uint32_t readLength (const std::uint8_t* p)
    {
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
    }

    std::optional<Frame> decodeBody (const std::uint8_t* body, std::size_t size)
    {
        if (size < 1)
            return std::nullopt;

        Frame frame;
        frame.type = (FrameType) body[0];

        for (std::size_t pos = 1; pos < size;)
        {
            if (size - pos < 4)
                return std::nullopt;

            auto length = readLength (body + pos);
            pos += 4;

            // Compared with what is left rather than as pos + length, so a huge length cannot
            // overflow the check.
            if (length > size - pos)
                return std::nullopt;

            frame.fields.emplace_back ((const char*) body + pos, (std::size_t) length);
            pos += length;
        }

        return frame;
    }
} // namespace

std::string encodeFrame (const Frame& frame)
{
    // The type byte, then 4 bytes plus the text for each field: a policyAnswer with "7" and "1"
    // has a body of 1 + 5 + 5 = 11 bytes and takes 15 with its own length in front.
    std::size_t bodySize = 1;

    for (auto& field : frame.fields)
        bodySize += 4 + field.size();

    std::string out;
    out.reserve (4 + bodySize);
    appendLength (out, (std::uint32_t) bodySize);
    out.push_back ((char) frame.type);

    for (auto& field : frame.fields)
    {
        appendLength (out, (std::uint32_t) field.size());
        out += field;
    }

    return out;
}

std::optional<std::uint32_t> parseNumber (const std::string& text)
{
    // Ten digits cannot overflow the 64-bit sum, but can exceed 32 bits: "4294967296" passes here
    // and is refused after the loop.
    if (text.empty() || text.size() > 10)
        return std::nullopt;

    std::uint64_t value = 0;

    for (auto c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;

        value = value * 10 + (std::uint64_t) (c - '0');
    }

    if (value > 0xffffffffu)
        return std::nullopt;

    return (std::uint32_t) value;
}

void FrameReader::append (const void* data, std::size_t size)
{
    if (broken || size == 0)
        return;

    // Drop what has been consumed before growing, so a long session never
    // keeps its whole history.
    if (readPosition > 0 && readPosition == buffer.size())
    {
        buffer.clear();
        readPosition = 0;
    }
    else if (readPosition > (1u << 20))
    {
        // Erasing moves the unread bytes to the front, so it waits until over 1 MiB has been
        // consumed instead of running on every append.
        buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) readPosition);
        readPosition = 0;
    }

    auto* bytes = static_cast<const std::uint8_t*> (data);
    buffer.insert (buffer.end(), bytes, bytes + size);
}

std::optional<Frame> FrameReader::next()
{
    while (! broken && buffer.size() - readPosition >= 4)
    {
        auto length = readLength (buffer.data() + readPosition);

        // Checked before waiting for the body, so an oversized claim is never buffered.
        if (length > maxFrameBytes)
        {
            broken = true;
            buffer.clear();
            readPosition = 0;
            return std::nullopt;
        }

        if (buffer.size() - readPosition - 4 < length)
            return std::nullopt;

        auto* body = buffer.data() + readPosition + 4;
        // Advanced before decoding, so a malformed body is stepped over and the loop tries the
        // frame after it.
        readPosition += 4 + (std::size_t) length;

        if (auto frame = decodeBody (body, length))
            return frame;
    }

    return std::nullopt;
}

bool writeAll (int fd, const std::string& bytes)
{
    std::size_t done = 0;

    while (done < bytes.size())
    {
        // MSG_NOSIGNAL: a peer that has gone must not raise SIGPIPE in the host.
        auto n = ::send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        // send may take only part of the bytes; the next round continues from there.
        done += (std::size_t) n;
    }

    return true;
}
} // namespace plinket::webview
