/*
 * Turns a binary state block into a tree of juce::XmlElement with a small recursive parser.
 * readStateXml checks the eight-byte header and the encoding, then hands the text to a Reader. The
 * Reader's methods share one cursor, p, which only moves forward: each leaves it just past what it
 * consumed. element reads a tag with its attributes and passes an open one to content, which calls
 * element again for the root's children. A failure anywhere comes back as false or nullptr and is
 * passed up without rewinding, so a partly read tree is never returned.
 */
#include "plugin/StateXml.h"

#include "plugin/SavedState.h"

#include <string>

namespace plinket
{

namespace
{

constexpr juce::uint32 binaryXmlMagic = 0x21324356; // as copyXmlToBinary writes it
constexpr int maxAttributes = 64;
constexpr int maxChildren = 1024;

// Checks lead bytes, sequence lengths and continuation bytes up to `length` or the first NUL, the
// same end that Reader uses. What follows a NUL is not examined.
bool isWellFormedUtf8 (const unsigned char* text, int length)
{
    for (int i = 0; i < length && text[i] != 0;)
    {
        const auto lead = text[i];
        // The number of continuation bytes the lead byte calls for, or -1 for a byte that cannot
        // start a character (0x80 to 0xc1, and above 0xf4).
        const auto extra = lead < 0x80 ? 0 : (lead >= 0xc2 && lead <= 0xdf) ? 1 : (lead >= 0xe0 && lead <= 0xef) ? 2 : (lead >= 0xf0 && lead <= 0xf4) ? 3 : -1;

        // Refuses a sequence cut off by the end of the text: a lead 0xe2 at i = 9 of 11 bytes
        // needs bytes 10 and 11, and 9 + 2 >= 11. Plain ASCII never gets in here, as i is below
        // length.
        if (extra < 0 || i + extra >= length)
            return extra == 0;

        for (int k = 1; k <= extra; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

        i += extra + 1;
    }

    return true;
}

// Each byte after the first carries six bits: 0x20ac becomes 0xe2 0x82 0xac. The caller, entity,
// has already refused surrogates and codes above 0x10ffff, so four bytes are enough.
void appendUtf8 (std::string& out, juce::uint32 code)
{
    if (code < 0x80)
    {
        out += (char) code;
    }
    else if (code < 0x800)
    {
        out += (char) (0xc0 | (code >> 6));
        out += (char) (0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        out += (char) (0xe0 | (code >> 12));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (code >> 18));
        out += (char) (0x80 | ((code >> 12) & 0x3f));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
}

/** A cursor over the text, which ends at its length or at its first NUL. */
class Reader
{
public:
    Reader (const char* text, int length) noexcept : p (text), end (text + length) {}

    std::unique_ptr<juce::XmlElement> document()
    {
        if (! skipMisc() || ! take ('<'))
            return {};

        // What follows the root is not read.
        return element (1);
    }

private:
    const char* p;
    const char* end;

    bool atEnd() const noexcept { return p >= end || *p == 0; }
    bool at (char c) const noexcept { return ! atEnd() && *p == c; }

    // Compares without moving the cursor, so callers can try several tokens in turn. A token
    // running past the end does not match.
    bool startsWith (const char* text) const noexcept
    {
        auto* q = p;

        for (; *text != 0; ++text, ++q)
            if (q >= end || *q != *text)
                return false;

        return true;
    }

    // Consumes `c` only when it is next; on false the cursor has not moved and the caller may try
    // something else.
    bool take (char c) noexcept
    {
        if (! at (c))
            return false;

        ++p;
        return true;
    }

    void skipSpace() noexcept
    {
        while (! atEnd() && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    // When the terminator is missing, the cursor has run to the end, so callers have to give up on
    // false.
    bool skipPast (const char* terminator) noexcept
    {
        while (! atEnd())
        {
            if (startsWith (terminator))
            {
                p += std::char_traits<char>::length (terminator);
                return true;
            }

            ++p;
        }

        return false;
    }

    // Declarations, processing instructions and comments; a document type or
    // any other markup declaration ends the read.
    bool skipMisc() noexcept
    {
        for (;;)
        {
            skipSpace();

            if (startsWith ("<?"))
            {
                if (! skipPast ("?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return false;
            }
            else
            {
                // The root's '<' is left in place for document() to take.
                return ! startsWith ("<!");
            }
        }
    }

    static bool isNameChar (char c) noexcept
    {
        // Bytes from 0x80 up count as name characters, which keeps multi-byte characters in a name
        // whole.
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == '.' || c == ':' || (unsigned char) c >= 0x80;
    }

    // Gives an empty string when no name character is next; element treats that as an error.
    juce::String name()
    {
        auto* start = p;

        while (! atEnd() && isNameChar (*p))
            ++p;

        return juce::String::fromUTF8 (start, (int) (p - start));
    }

    // Called with the cursor just after '&'. The names in the table include their semicolon, so
    // "&ampx" matches none of them.
    bool entity (std::string& out)
    {
        static const struct
        {
            const char* text;
            char character;
        } named[] = { { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' } };

        for (const auto& n : named)
        {
            if (startsWith (n.text))
            {
                p += std::char_traits<char>::length (n.text);
                out += n.character;
                return true;
            }
        }

        if (! take ('#'))
            return false;

        const auto hex = take ('x');
        juce::uint32 code = 0;
        int digits = 0;

        for (; ! atEnd() && *p != ';'; ++p, ++digits)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);

            // Eight digits at most keep `code` within 32 bits: the largest values are 0xffffffff
            // in hex and 99999999 in decimal. "#x41;" gives 4 * 16 + 1 = 65, an 'A'.
            if (digit < 0 || digits == 8)
                return false;

            code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
        }

        // Zero is refused because it would end the string early, and surrogates because they are
        // not characters in UTF-8.
        if (! take (';') || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        appendUtf8 (out, code);
        return true;
    }

    // Reads the whole value but keeps at most `maxBytes` of it, cut between characters.
    bool quoted (juce::String& value, size_t maxBytes)
    {
        if (! (at ('"') || at ('\'')))
            return false;

        const auto quote = *p++;
        std::string text;

        for (;;)
        {
            auto* run = p;

            while (! atEnd() && *p != quote && *p != '&')
                ++p;

            // Keeps one byte more than allowed. That byte shows that the value was too long, and
            // whether the cut below would fall inside a character. The limit for other attributes
            // is npos - 8, so adding 1 does not wrap.
            if (text.size() <= maxBytes)
                text.append (run, (size_t) juce::jmin ((size_t) (p - run), maxBytes + 1 - text.size()));

            if (take (quote))
                break;

            // The run stopped at '&' or at the end of the text; at the end this fails, so an
            // unclosed value is an error.
            if (! take ('&') || ! entity (text))
                return false;

            // An entity can add up to four bytes, so the surplus is trimmed back to one.
            if (text.size() > maxBytes + 1)
                text.resize (maxBytes + 1);
        }

        if (text.size() > maxBytes)
        {
            auto length = maxBytes;

            // text[length] is the first byte to go. With a limit of 255 and a two-byte character
            // at 254 and 255, byte 255 is a continuation, so the length drops to 254 and the whole
            // character goes.
            while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xc0) == 0x80)
                --length;

            text.resize (length);
        }

        value = juce::String::fromUTF8 (text.data(), (int) text.size());
        return true;
    }

    // After '<' and at the element's name. Depth 1 is the root, 2 its children.
    std::unique_ptr<juce::XmlElement> element (int depth)
    {
        const auto tag = name();

        if (tag.isEmpty())
            return {};

        auto result = std::make_unique<juce::XmlElement> (tag);

        for (int attributes = 0;; ++attributes)
        {
            skipSpace();

            if (startsWith ("/>"))
            {
                p += 2;
                return result;
            }

            if (take ('>'))
                break;

            const auto attribute = name();
            juce::String value;
            skipSpace();

            // Tested after the tag's end has been ruled out, so 64 attributes pass and a 65th
            // fails.
            if (attribute.isEmpty() || attributes == maxAttributes || ! take ('='))
                return {};

            skipSpace();

            // The name is cut on restore anyway; reading megabytes of it only costs time.
            const auto maxBytes = attribute == "sourceName" ? (size_t) maxSourceNameBytes : std::string::npos - 8;

            if (! quoted (value, maxBytes))
                return {};

            result->setAttribute (attribute, value);
        }

        return content (std::move (result), depth);
    }

    // Text between elements is skipped; only the root may hold elements.
    std::unique_ptr<juce::XmlElement> content (std::unique_ptr<juce::XmlElement> parent, int depth)
    {
        for (int children = 0;;)
        {
            while (! atEnd() && *p != '<')
                ++p;

            if (atEnd())
                return {};

            if (startsWith ("</"))
            {
                p += 2;

                // The closing name has to equal the opening one, which is also what ties the end
                // tag to this parent.
                if (name() != parent->getTagName())
                    return {};

                skipSpace();
                return take ('>') ? std::move (parent) : nullptr;
            }

            if (startsWith ("<!--") || startsWith ("<?"))
            {
                if (! skipPast (startsWith ("<!--") ? "-->" : "?>"))
                    return {};

                continue;
            }

            ++p;

            // Refuses an element inside a child, a 1025th child, and markup such as CDATA, whose
            // '!' follows the '<' just skipped. The depth test also bounds the recursion at two
            // levels.
            if (depth > 1 || children == maxChildren || at ('!'))
                return {};

            auto child = element (depth + 1);

            if (child == nullptr)
                return {};

            // The parent takes ownership of the child, hence the release.
            parent->addChildElement (child.release());
            ++children;
        }
    }
};

} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    // A stored length of 0x80000000 or more turns negative in the cast and is refused with zero
    // below.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic || length <= 0)
        return {};

    // Neither the header nor the caller's size is exceeded: a 60-byte block that declares 100
    // bytes of text is read for 52.
    const auto textLength = juce::jmin (sizeInBytes - 8, length);

    if (! isWellFormedUtf8 (bytes + 8, textLength))
        return {};

    // The Reader points into the caller's block, which has to stay alive only during this call, as
    // the tree holds its own strings.
    return Reader (reinterpret_cast<const char*> (bytes + 8), textLength).document();
}

} // namespace plinket
