/*
 * Checks the text that crosses between the host and the page's scripts. On the way out, toJson
 * turns a value into JSON, toScriptLiteral quotes a string for JavaScript, and deliveryScript
 * joins the two into a call; the results are held to printable ASCII. On the way in, parseJson and
 * parseScriptMessage must refuse malformed messages, overlong numbers, and text that is too large
 * or too deep.
 */
#include "webview/WebViewScript.h"

#include <gtest/gtest.h>

using namespace plinket::webview;

namespace
{
// Names the encoding explicitly, because juce::String built from a plain char pointer expects
// ASCII.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Control characters such as tab and newline fail here as well, so a passing text is on one line.
// An empty text passes.
bool isPrintableAscii (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (c < 0x20 || c > 0x7e)
            return false;
    }

    return true;
}
} // namespace

TEST (WebViewScript, ScriptLiteralsEscapeEverythingThatCouldEndOrBendThem)
{
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "plain", "\"plain\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "back\\slash", "\"back\\\\slash\"" },
        { "it's", "\"it's\"" },
        { "a\nb\rc\td", "\"a\\nb\\rc\\td\"" },
        { utf8 ("\x07\x1f"), "\"\\u0007\\u001f\"" },
        { utf8 ("line\xe2\x80\xa8para\xe2\x80\xa9"), "\"line\\u2028para\\u2029\"" },
        { utf8 ("\xc3\xa4\xe2\x82\xac"), "\"\\u00e4\\u20ac\"" },
        { utf8 ("\xf0\x9f\x8e\xb9"), "\"\\ud83c\\udfb9\"" },
        { "</script>", "\"</script>\"" },
        { "", "\"\"" },
    };

    for (auto& [text, expected] : cases)
    {
        auto literal = toScriptLiteral (text);
        EXPECT_EQ (literal, expected) << text;
        EXPECT_TRUE (isPrintableAscii (literal)) << literal;
    }
}

TEST (WebViewScript, JsonIsStrictAndReadsBackToTheSameValue)
{
    // The var made below takes shared ownership of this object, so the raw pointer stays usable as
    // long as that var lives.
    auto* object = new juce::DynamicObject();
    // Characters beyond the BMP are left out here: JUCE's JSON reader does
    // not join surrogate pairs (the page's own JSON carries them unescaped).
    object->setProperty ("text", utf8 ("q\"b\\ \xe2\x80\xa8 \xc3\xa4 \x07"));
    object->setProperty ("int", 7);
    // Needs more than 32 bits, so it shows that 64-bit integers are not cut down.
    object->setProperty ("big", (juce::int64) 1 << 40);
    // Compared exactly further down, so the JSON must carry enough digits to give back the same
    // double.
    object->setProperty ("real", 0.1);
    object->setProperty ("tiny", 1.0e-300);
    object->setProperty ("flag", true);
    object->setProperty ("nothing", juce::var());
    object->setProperty ("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.5 } });
    juce::var value (object);

    auto json = toJson (value);
    EXPECT_TRUE (isPrintableAscii (json));

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (json, parsed).wasOk()) << json;
    // Writing the parsed value again must give identical text, which also pins the property order
    // and the number format.
    EXPECT_EQ (toJson (parsed), json);
    EXPECT_EQ (parsed["text"].toString(), object->getProperty ("text").toString());
    EXPECT_EQ (static_cast<double> (parsed["real"]), 0.1);
    EXPECT_EQ (static_cast<double> (parsed["tiny"]), 1.0e-300);
    EXPECT_EQ (static_cast<juce::int64> (parsed["big"]), (juce::int64) 1 << 40);
}

TEST (WebViewScript, JsonHasNoNonFiniteNumbersOrNonJsonValues)
{
    // JSON has no spelling for infinity or NaN, and none for binary data, so they all turn into
    // null and the output stays parseable.
    const std::vector<std::pair<juce::var, juce::String>> cases {
        { std::numeric_limits<double>::infinity(), "null" },
        { -std::numeric_limits<double>::infinity(), "null" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { juce::var(), "null" },
        { juce::var::undefined(), "null" },
        { juce::var (juce::MemoryBlock (4)), "null" },
        { -2.5, "-2.5" },
        { 1.0e21, "1e+21" },
    };

    for (auto& [value, expected] : cases)
        EXPECT_EQ (toJson (value), expected);
}

TEST (WebViewScript, DeliveryScriptCarriesTheEventAsAStringLiteral)
{
    auto* object = new juce::DynamicObject();
    // The value holds what would close the string and start a new call. It is escaped twice: the
    // quote becomes \" in the JSON and then \\\" in the literal, so the page receives one string
    // argument.
    object->setProperty ("s", utf8 ("\");alert(1);(\"\xe2\x80\xa8"));
    auto script = deliveryScript ("plinketState", juce::var (object));

    EXPECT_TRUE (isPrintableAscii (script));
    EXPECT_EQ (script, "window.__JUCE__&&window.__JUCE__.backend.__plinketDeliver(\"plinketState\","
                       "\"{\\\"s\\\":\\\"\\\\\\\");alert(1);(\\\\\\\"\\\\u2028\\\"}\");");
}

TEST (WebViewScript, OnlyWellFormedBridgeMessagesAreAccepted)
{
    auto ok = parseScriptMessage (R"({"eventId":"plinketCommand","payload":{"type":"ready"}})");
    ASSERT_TRUE (ok.has_value());
    EXPECT_EQ (ok->first, "plinketCommand");
    EXPECT_EQ (ok->second["type"].toString(), "ready");

    // A missing payload is allowed and reads as void; only the event id is required, as a string
    // that is not empty.
    auto noPayload = parseScriptMessage (R"({"eventId":"x"})");
    ASSERT_TRUE (noPayload.has_value());
    EXPECT_TRUE (noPayload->second.isVoid());

    for (auto* bad : { "", "not json", "[]", "42", "{\"payload\":1}", "{\"eventId\":\"\"}", "{\"eventId\":7}",
                       "{\"eventId\":\"x\"", "{\"eventId\":[\"x\"]}" })
        EXPECT_FALSE (parseScriptMessage (bad).has_value()) << bad;
}

// JUCE's reader would wrap these numbers around; the same digits inside a
// string, or a number just short of the limits, read as usual.
TEST (WebViewScript, NumbersTooLongForJuceAreRefused)
{
    // The limit is on digits: 1234567890123456789 has 19 and is refused, with or without a
    // fraction. Exponents have a limit of their own, and leading zeros do not hide a long one:
    // 0012345678901 still has 11 digits that count.
    const char* refused[] = { R"({"value":7777777777777777777})",
                              R"({"value":-1234567890123456789.5})",
                              R"({"value":[1,2,99999999999999999999]})",
                              R"({"value":1e1234567890})",
                              R"({"value":2.5E-0012345678901})" };

    for (auto* text : refused)
    {
        juce::var result;
        EXPECT_TRUE (parseJson (text, result).failed()) << text;
        // The same number must also be refused as part of a bridge message, not only when parsed
        // directly.
        EXPECT_FALSE (parseScriptMessage (juce::String (R"({"eventId":"x","payload":)") + text + "}").has_value()) << text;
    }

    // JUCE decodes a stray continuation byte such as 0xb7 as the ASCII character
    // of its low bits, '7': to its reader these bytes are a long number too.
    const std::string strayBytes = "{\"value\":" + std::string (19, '\xb7') + "}";
    juce::var result;
    EXPECT_TRUE (parseJson (juce::String::fromUTF8 (strayBytes.data(), (int) strayBytes.size()), result).failed());

    // Leading zeros and a long fraction do not count towards the limit. In the last case the
    // escaped quote must not end the string, or the digits after it would be taken for a number
    // with an oversized exponent.
    const std::pair<const char*, double> read[] = { { R"({"value":999999999999999999})", 999999999999999999.0 },
                                                    { R"({"value":0000000000000000000012})", 12.0 },
                                                    { R"({"value":1.5e300})", 1.5e300 },
                                                    { R"({"value":0.12345678901234567890123})", 0.12345678901234567890123 },
                                                    { R"({"text":"7777777777777777777\"1e1234567890","value":3})", 3.0 } };

    for (const auto& [text, expected] : read)
    {
        juce::var result;
        ASSERT_TRUE (parseJson (text, result).wasOk()) << text;
        EXPECT_EQ ((double) result["value"], expected) << text;
    }
}


// JUCE's reader recurses once per level and reads any length: both are
// checked on the raw text first. Brackets inside strings do not nest.
TEST (WebViewScript, MessagesTooLargeOrTooDeepAreRefusedBeforeTheyAreRead)
{
    // nested (2) gives [[1]], so depth is the exact number of array levels.
    const auto nested = [] (int depth, const juce::String& inner = "1")
    {
        return juce::String::repeatedString ("[", depth) + inner + juce::String::repeatedString ("]", depth);
    };

    // The message object itself is one level: its payload gets the rest.
    const auto message = [] (const juce::String& payload)
    {
        return R"({"eventId":"x","payload":)" + payload + "}";
    };

    // Length of a message whose payload is an empty string, quotes included. Adding bytes -
    // envelope letters makes the whole message exactly that many bytes, as all of it is ASCII.
    const auto envelope = message ("\"\"").length();
    const auto padded = [&] (int bytes) { return message ("\"" + juce::String::repeatedString ("a", bytes - envelope) + "\""); };

    struct Case
    {
        const char* name;
        juce::String text;
        bool accepted;
    };

    // The first two cases sit on either side of the limit: maxJsonDepth - 1 arrays plus the
    // message object make exactly maxJsonDepth levels, and one more array is too many. The size
    // cases do the same around maxScriptMessageBytes.
    const Case cases[] {
        { "deepest payload", message (nested (maxJsonDepth - 1)), true },
        { "one level deeper", message (nested (maxJsonDepth)), false },
        { "objects count as levels", message (juce::String::repeatedString (R"({"a":)", maxJsonDepth) + "1" + juce::String::repeatedString ("}", maxJsonDepth)), false },
        { "brackets inside a string", message ("\"" + juce::String::repeatedString ("[{", 5000) + "\""), true },
        { "escaped quote keeps the string open", message (R"("\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[")"), true },
        { "60,000 levels", message (nested (60000)), false },
        { "longest message", padded ((int) maxScriptMessageBytes), true },
        { "one byte longer", padded ((int) maxScriptMessageBytes + 1), false },
        { "32 MB", padded (32 * 1024 * 1024), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (parseScriptMessage (c.text).has_value(), c.accepted);

        // The overload for raw bytes must give the same verdict as the one for juce::String.
        const auto utf8 = c.text.toStdString();
        EXPECT_EQ (parseScriptMessage (utf8.data(), utf8.size()).has_value(), c.accepted);
    }

    // A payload may hold the same depth however it is sent: read on its own
    // it has one level more to spare.
    juce::var result;
    EXPECT_TRUE (parseJson (nested (maxJsonDepth), result).wasOk());
    EXPECT_TRUE (parseJson (nested (maxJsonDepth + 1), result).failed());
    EXPECT_TRUE (parseJson (nested (200000), result).failed());
}
