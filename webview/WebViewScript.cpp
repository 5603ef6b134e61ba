/*
 * Converts values to the JSON and script text that reach the page, and page messages back to
 * values. Outgoing data passes through toJson, which walks a var into a stream, and deliveryScript
 * then quotes that JSON a second time as a string argument. Incoming text passes a size limit,
 * then two scans in parseJson that must run before JUCE's reader sees it, then a check of its
 * shape in parseScriptMessage. The script from bridgeScript is the page's end of both directions.
 * The C++ functions share no mutable state.
 */
#include "WebViewScript.h"

#include <charconv>
#include <cmath>

namespace plinket::webview
{
namespace
{
    /** JSON text written by toJson, carried in a var so it is sent as it is. */
    struct PreformattedJson final : juce::ReferenceCountedObject
    {
        explicit PreformattedJson (juce::String t) : text (std::move (t)) {}
        const juce::String text;
    };

    // Written to a stream: it grows geometrically, where appending to a
    // juce::String copies the whole text again at every step.
    void writeRaw (juce::OutputStream& out, const juce::String& text)
    {
        // The byte count leaves out the terminator, so no null byte lands in the middle of the
        // JSON.
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Output is pure ASCII, so the same text is valid both as JSON and as a script literal, line
    // separators such as U+2028 included.
    void writeEscaped (juce::OutputStream& out, juce::juce_wchar c)
    {
        auto hex4 = [&out] (unsigned int unit)
        {
            // The escape takes exactly four digits: 0xe9 gives "e9", padded to "00e9".
            out << "\\u" << juce::String::toHexString ((int) unit).paddedLeft ('0', 4);
        };

        switch (c)
        {
            case '"':  out << "\\\""; return;
            case '\\': out << "\\\\"; return;
            case '\n': out << "\\n"; return;
            case '\r': out << "\\r"; return;
            case '\t': out << "\\t"; return;
            case '\b': out << "\\b"; return;
            case '\f': out << "\\f"; return;
            default: break;
        }

        if (c >= 0x20 && c < 0x7f)
        {
            out.writeByte ((char) c);
        }
        else if (c > 0xffff)
        {
            // Beyond 16 bits a character needs a surrogate pair. U+1F600 leaves 0xf600; its upper
            // bits 0x3d give d83d and its low ten bits 0x200 give de00.
            auto v = (unsigned int) c - 0x10000u;
            hex4 (0xd800u + (v >> 10));
            hex4 (0xdc00u + (v & 0x3ffu));
        }
        else
        {
            hex4 ((unsigned int) c);
        }
    }

    void writeQuoted (juce::OutputStream& out, const juce::String& text)
    {
        out.writeByte ('"');

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            writeEscaped (out, p.getAndAdvance());

        out.writeByte ('"');
    }

    // Calls itself for each nested value, so stack use follows the depth of the var. Whatever has
    // no JSON form becomes null, except that an object leaves out such methods and binary data
    // altogether, while an array writes null to keep the later indices in place.
    void writeJson (juce::OutputStream& out, const juce::var& value)
    {
        if (value.isBool())
        {
            out << (static_cast<bool> (value) ? "true" : "false");
        }
        else if (value.isInt() || value.isInt64())
        {
            out << juce::String (static_cast<juce::int64> (value));
        }
        else if (value.isDouble())
        {
            auto d = static_cast<double> (value);

            if (std::isfinite (d))
            {
                // Shortest text that reads back as the same double.
                char text[32];
                // The longest result for a double is 24 characters, so the buffer always suffices.
                // No terminator is written, hence the length taken from result.ptr. A whole value
                // such as 1.0 comes out as "1".
                auto result = std::to_chars (text, text + sizeof (text), d);
                out.write (text, (size_t) (result.ptr - text));
            }
            else
            {
                // JSON has no infinity or NaN, and to_chars would write "inf" or "nan", which the
                // page could not parse.
                out << "null";
            }
        }
        else if (value.isString())
        {
            writeQuoted (out, value.toString());
        }
        else if (auto* array = value.getArray())
        {
            out.writeByte ('[');

            for (int i = 0; i < array->size(); ++i)
            {
                if (i > 0)
                    out.writeByte (',');

                writeJson (out, array->getReference (i));
            }

            out.writeByte (']');
        }
        else if (auto* object = value.getDynamicObject())
        {
            out.writeByte ('{');
            bool first = true;

            for (auto& property : object->getProperties())
            {
                // Skipped before the comma is considered: with a method in a and 1 in b, the
                // output is {"b":1}, with no stray comma.
                if (property.value.isMethod() || property.value.isBinaryData())
                    continue;

                if (! first)
                    out.writeByte (',');

                first = false;
                writeQuoted (out, property.name.toString());
                out.writeByte (':');
                writeJson (out, property.value);
            }

            out.writeByte ('}');
        }
        else if (auto* preformatted = preformattedText (value))
        {
            // Goes out unchecked: text that is not valid JSON would spoil the whole document
            // around it.
            writeRaw (out, *preformatted);
        }
        else
        {
            out << "null";
        }
    }
} // namespace

juce::var preformattedJson (juce::String jsonText)
{
    return juce::var (new PreformattedJson (std::move (jsonText)));
}

// The pointer reaches into the object held by the var, so it lasts only as long as some var still
// refers to that object. Null for any other kind of value.
const juce::String* preformattedText (const juce::var& value)
{
    if (auto* preformatted = dynamic_cast<PreformattedJson*> (value.getObject()))
        return &preformatted->text;

    return nullptr;
}

juce::String toScriptLiteral (const juce::String& text)
{
    // The 16 spare bytes cover the quotes and a few escapes; the stream grows when more are
    // needed.
    juce::MemoryOutputStream out ((size_t) text.getNumBytesAsUTF8() + 16);
    writeQuoted (out, text);
    return out.toUTF8();
}

juce::String toJson (const juce::var& value)
{
    // At the top level the string is shared as it is, without a pass through the stream.
    if (auto* preformatted = preformattedText (value))
        return *preformatted;

    juce::MemoryOutputStream out;
    writeJson (out, value);
    return out.toUTF8();
}

juce::String deliveryScript (const juce::String& eventId, const juce::var& payload)
{
    // Two layers of quoting: {"a":1} becomes "{\"a\":1}", which the script engine unquotes and the
    // page's JSON.parse reads, so the payload is never evaluated as script. The leading test makes
    // this a no-op on a page without the bridge object.
    return "window.__JUCE__&&window.__JUCE__.backend.__plinketDeliver("
         + toScriptLiteral (eventId) + "," + toScriptLiteral (toJson (payload)) + ");";
}

namespace
{
    bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    /** Counts the digits at `p`, not counting leading zeros, and moves past them. */
    int countSignificantDigits (juce::String::CharPointerType& p, int count = 0)
    {
        // Zeros count once a nonzero digit has been seen: "00120" gives 3.
        for (; isDigit (*p); p.getAndAdvance())
            if (count > 0 || *p != '0')
                ++count;

        return count;
    }

    /** Steps through JSON text as JUCE's reader does (getAndAdvance decodes
        malformed UTF-8 the same way and never runs past the end), handing
        `visit` each character outside string literals together with the
        pointer just past it. True as soon as a visit returns true. */
    template <typename Visit>
    bool anyOutsideStrings (const juce::String& text, Visit&& visit)
    {
        auto p = text.getCharPointer();
        bool inString = false;

        for (auto c = p.getAndAdvance(); c != 0; c = p.getAndAdvance())
        {
            if (inString)
            {
                // The escaped character is consumed here so that \" does not end the string. If
                // the text stops after the backslash, the scan ends instead of stepping past the
                // terminator.
                if (c == '\\' && p.getAndAdvance() == 0)
                    return false;

                if (c == '"')
                    inString = false;
            }
            else if (c == '"')
            {
                inString = true;
            }
            else if (visit (c, p))
            {
                return true;
            }
        }

        return false;
    }

    /** Finds a number too long for JUCE's reader. */
    bool holdsUnreadableNumber (const juce::String& text)
    {
        // Any 18-digit integer fits a signed 64-bit value, and any 9-digit exponent a signed
        // 32-bit one.
        constexpr int longestInteger = 18, longestExponent = 9;

        return anyOutsideStrings (text, [] (juce::juce_wchar c, juce::String::CharPointerType& p)
        {
            if (! isDigit (c))
                return false;

            // The first digit is already consumed, so a nonzero one starts the count at 1. A 1
            // followed by 18 zeros reaches 19 and is refused.
            if (countSignificantDigits (p, c != '0' ? 1 : 0) > longestInteger)
                return true;

            // Fraction digits have no limit, but must be consumed here: left in place, they would
            // be visited as a new integer and a long fraction refused.
            if (*p == '.')
                for (p.getAndAdvance(); isDigit (*p); p.getAndAdvance()) {}

            if (*p == 'e' || *p == 'E')
            {
                p.getAndAdvance();

                if (*p == '+' || *p == '-')
                    p.getAndAdvance();

                // Leading zeros are free here too: 1e0000000005 passes, 1e1234567890 does not.
                if (countSignificantDigits (p) > longestExponent)
                    return true;
            }

            return false;
        });
    }

    /** True when arrays and objects nest deeper than `limit`. Counts brackets
        without matching them: text whose brackets do not match is refused by
        the reader anyway. */
    bool nestsDeeperThan (const juce::String& text, int limit)
    {
        int depth = 0;

        return anyOutsideStrings (text, [&depth, limit] (juce::juce_wchar c, juce::String::CharPointerType&)
        {
            // With a limit of 2, "[[1]]" passes and the third bracket of "[[[1]]]" stops the scan.
            if (c == '[' || c == '{')
                return ++depth > limit;

            if (c == ']' || c == '}')
                --depth;

            return false;
        });
    }
} // namespace

// When either scan refuses the text, result is left untouched. The depth scan has to come first
// because the reader recurses for each level.
juce::Result parseJson (const juce::String& text, juce::var& result)
{
    if (holdsUnreadableNumber (text))
        return juce::Result::fail ("a number too long to read");

    if (nestsDeeperThan (text, maxJsonDepth))
        return juce::Result::fail ("nested too deeply");

    return juce::JSON::parse (text, result);
}

std::optional<std::pair<juce::String, juce::var>> parseScriptMessage (const char* utf8, size_t numBytes)
{
    // Compared while still a size_t, before the cast to int and before any decoding.
    if (numBytes > maxScriptMessageBytes)
        return std::nullopt;

    return parseScriptMessage (juce::String::fromUTF8 (utf8, (int) numBytes));
}

std::optional<std::pair<juce::String, juce::var>> parseScriptMessage (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > maxScriptMessageBytes)
        return std::nullopt;

    juce::var message;

    if (parseJson (text, message).failed())
        return std::nullopt;

    auto* object = message.getDynamicObject();

    // An eventId of 5 is refused, not converted to "5"; so is a message that is an array or a bare
    // value.
    if (object == nullptr || ! object->hasProperty ("eventId") || ! object->getProperty ("eventId").isString())
        return std::nullopt;

    auto eventId = object->getProperty ("eventId").toString();

    if (eventId.isEmpty())
        return std::nullopt;

    // A missing payload yields a void var, the same as an explicit null.
    return std::make_pair (eventId, object->getProperty ("payload"));
}

// Running the script again on the same page returns at once, so registered listeners survive. A
// listener's token pairs its event name with a unique number, which lets one handler be added
// twice and removed separately. Delivery walks a copy of the handler list, so a handler may add or
// remove listeners meanwhile. Handlers share one payload object, and a change made by one is seen
// by the next. Without a message channel, emitEvent does nothing.
juce::String bridgeScript()
{
    // Listeners get the parsed payload; one throwing handler must not keep
    // the others from their event, so its error is rethrown on its own.
    return R"js((function () {
  "use strict";
  if (window.__JUCE__ && window.__JUCE__.backend) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__plinket__;
  var listeners = new Map();
  var nextId = 1;
  var backend = {};
  Object.defineProperty (backend, "emitEvent", { value: function (eventId, payload) {
    if (! channel) return;
    channel.postMessage (JSON.stringify ({ eventId: String (eventId), payload: payload === undefined ? null : payload }));
  } });
  Object.defineProperty (backend, "addEventListener", { value: function (eventId, handler) {
    var token = [String (eventId), nextId++];
    if (! listeners.has (token[0])) listeners.set (token[0], new Map());
    listeners.get (token[0]).set (token[1], handler);
    return token;
  } });
  Object.defineProperty (backend, "removeEventListener", { value: function (token) {
    if (! Array.isArray (token) || token.length !== 2) return;
    var forEvent = listeners.get (String (token[0]));
    if (forEvent) forEvent.delete (token[1]);
  } });
  Object.defineProperty (backend, "__plinketDeliver", { value: function (eventId, json) {
    var forEvent = listeners.get (eventId);
    if (! forEvent || forEvent.size === 0) return;
    var payload;
    try { payload = JSON.parse (json); } catch (e) { return; }
    Array.from (forEvent.values()).forEach (function (handler) {
      try { handler (payload); } catch (e) { setTimeout (function () { throw e; }); }
    });
  } });
  Object.defineProperty (window, "__JUCE__", { value: Object.freeze ({ backend: Object.freeze (backend), initialisationData: Object.freeze ({}) }) });
}) ();)js";
}
} // namespace plinket::webview
