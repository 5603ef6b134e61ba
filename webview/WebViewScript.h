#pragma once

#include "webview/WebViewScriptLimits.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

/*  The script side of the web view's event bridge: the object injected into
    the page, and the text that carries events between page and native code. */
namespace plinket::webview
{
/** The script injected before any page script: defines window.__JUCE__.backend. */
juce::String bridgeScript();

/** A JavaScript string literal (with its quotes) holding the text. Everything
    outside printable ASCII is escaped, so the literal survives any transport
    and the line terminators U+2028/U+2029 cannot end it. */
juce::String toScriptLiteral (const juce::String& text);

/** Strict JSON for a payload: non-finite numbers become null, methods and
    binary data are left out, and only JSON's own escapes are used. */
juce::String toJson (const juce::var& value);

/** A payload that is JSON text already written by toJson: toJson, and so
    deliveryScript, take the text as it is. Lets a sender compare the text of
    what it sends with what it sent last without writing it twice. */
juce::var preformattedJson (juce::String jsonText);

/** The text inside a payload made by preformattedJson; nullptr for any other value. */
const juce::String* preformattedText (const juce::var& value);

/** The script that hands one event to the page's listeners. */
juce::String deliveryScript (const juce::String& eventId, const juce::var& payload);


/** Reads JSON text that came from the page. JUCE's reader collects a number's
    integer part and its exponent in fixed-size integers without overflow
    checks, so it would read a number with 19 or more digits before its point,
    or 10 or more in its exponent, as garbage; and it recurses once per level
    of nesting, so tens of thousands of levels overflow the stack of the
    thread that reads. The page never sends numbers or nesting like that: text
    holding either is refused, before JUCE reads it, like any other malformed
    text. */
juce::Result parseJson (const juce::String& text, juce::var& result);

/** Reads a message posted by the bridge: the event id and the parsed payload,
    or nothing when the text is not a well-formed bridge message or is longer
    than maxScriptMessageBytes (refused before any of it is read). */
std::optional<std::pair<juce::String, juce::var>> parseScriptMessage (const juce::String& text);
std::optional<std::pair<juce::String, juce::var>> parseScriptMessage (const char* utf8, size_t numBytes);
} // namespace plinket::webview
