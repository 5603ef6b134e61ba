/*
 * Gives the web view tests a page to load, a view that records what the page does, and ways to
 * wait for it. testPageResource serves the page from memory, and the page's script answers events
 * from the host with events of its own. ProbeView stores those in a Recorder, and waitForEvent
 * runs the message loop until enough have arrived. The functions at the end read Linux's /proc to
 * tell which processes live and what memory and processor time they use.
 */
#include "WebViewTestHarness.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace webviewtest
{
namespace
{
    // The inline script runs while the page is being parsed, before the module script, which is
    // deferred. It can therefore tell whether the bridge was there from the very first script; if
    // not, the page leaves for /no-bridge and app.js has no bridge to fail on.
    const char* const indexHtml = R"html(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>web view probe</title>
<link rel="stylesheet" href="./style.css">
<script>
  window.bridgeAtFirstScript = !! (window.__JUCE__ && window.__JUCE__.backend);
  if (! window.bridgeAtFirstScript) location.replace ("juce://juce.backend/no-bridge");
</script>
<script type="module" crossorigin src="./assets/app.js"></script>
</head>
<body>
<div id="pad"></div>
<input id="field" autocomplete="off">
<a id="blank" href="juce://juce.backend/popup" target="_blank">popup</a>
</body>
</html>
)html";

    // Fixed positions let a test click by coordinates: (100, 50) lands on the pad and (100, 130)
    // in the field.
    const char* const styleCss = R"css(html, body { margin: 0; background: #151515; overflow: hidden; }
#pad { position: absolute; left: 0; top: 0; width: 200px; height: 100px; background: #335; }
#field { position: absolute; left: 0; top: 120px; width: 200px; height: 24px; }
#blank { position: absolute; left: 0; top: 160px; color: #888; }
)css";

    // hello is sent only after the listeners are registered, so once it has arrived the host can
    // send any event. After one "twice", twiceReport must give first 1 and second 0, because the
    // second listener was removed. The fetch checksum depends on byte order: bytes 1, 2 give 1 *
    // 31 + 2 = 33, bytes 2, 1 give 63. For rtStart the host has to answer each rtPing with rtPong,
    // or the run never ends; with a count of 10, the sorted times at index 5 and 9 are reported.
    const char* const appJs = R"js(const backend = window.__JUCE__.backend;
const send = (id, payload) => backend.emitEvent (id, payload);
const on = (id, handler) => backend.addEventListener (id, handler);

on ("probe", (payload) => send ("echo", payload));

let first = 0;
let second = 0;
on ("twice", () => { first += 1; });
const removed = on ("twice", () => { second += 1; });
backend.removeEventListener (removed);
on ("twiceReport", () => send ("twiceCounts", { first, second }));

on ("fetch", async ({ paths }) => {
  const results = [];
  for (const path of paths) {
    try {
      const response = await fetch (path);
      const bytes = new Uint8Array (await response.arrayBuffer());
      let sum = 0;
      for (const b of bytes) sum = (sum * 31 + b) % 65521;
      results.push ({ path, status: response.status, type: response.headers.get ("content-type") || "", size: bytes.length, sum });
    } catch (error) {
      results.push ({ path, status: -1, type: String (error), size: 0, sum: 0 });
    }
  }
  send ("fetched", results);
});

on ("navigate", ({ url }) => { location.href = url; });
on ("openWindow", ({ url }) => {
  const opened = window.open (url);
  send ("opened", { gotWindow: opened !== null && opened !== undefined });
});
on ("size", () => send ("size", { width: innerWidth, height: innerHeight }));

on ("rtStart", ({ count }) => {
  const times = [];
  let start = 0;
  const token = on ("rtPong", () => {
    times.push (performance.now() - start);
    if (times.length < count) {
      start = performance.now();
      send ("rtPing", {});
      return;
    }
    backend.removeEventListener (token);
    times.sort ((a, b) => a - b);
    send ("rtResult", { median: times[times.length >> 1], p90: times[Math.floor (times.length * 0.9)] });
  });
  start = performance.now();
  send ("rtPing", {});
});

let ticks = 0;
on ("tick", (payload) => {
  ticks += 1;
  document.getElementById ("blank").textContent = "tick " + ticks + " " + payload.progress;
});
on ("tickReport", () => send ("tickCount", { ticks }));

document.getElementById ("pad").addEventListener ("mousedown", (e) => send ("clicked", { x: e.clientX, y: e.clientY }));
document.getElementById ("field").addEventListener ("input", (e) => send ("typed", { text: e.target.value }));
window.addEventListener ("resize", () => send ("resized", { width: innerWidth, height: innerHeight }));

send ("hello", { href: location.href, width: innerWidth, height: innerHeight, bridgeAtFirstScript: window.bridgeAtFirstScript });

// The last file the page asks for, once its script has run: a provider with
// no view to hear the page (a spare's) sees by it that the page is complete.
fetch ("./assets/complete").catch (() => {});
)js";

    PlinketWebView::Resource textResource (const char* text, const char* mimeType)
    {
        PlinketWebView::Resource resource;
        // Stops at the first zero byte, so this suits text only; binary data is built separately
        // in testPageResource.
        auto size = std::strlen (text);
        resource.data.resize (size);

        // An empty file has no storage to copy into.
        if (size > 0)
            std::memcpy (resource.data.data(), text, size);
        resource.mimeType = mimeType;
        return resource;
    }

    // Gives an empty string if the file cannot be opened, which is how the functions below notice
    // that a process has gone. Reading to the end matters because files in /proc report a size of
    // 0.
    std::string readFile (const std::string& path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
} // namespace

GuiEnvironment::GuiEnvironment() = default;

GuiEnvironment::~GuiEnvironment()
{
    // Lets components that were handed to the message queue for deletion go.
    pumpFor (100);
}

// Tests the condition before the deadline, so one that already holds succeeds even with a timeout
// of 0. Runs on the message thread in slices of 5 ms, so events are delivered while waiting and a
// timeout may come slightly late.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void pumpFor (int milliseconds)
{
    // The condition never holds, so this runs for the full time and the result means nothing.
    pumpUntil ([] { return false; }, milliseconds);
}

std::optional<PlinketWebView::Resource> testPageResource (const juce::String& path)
{
    if (path == "/")
        return textResource (indexHtml, "text/html");

    if (path == "/style.css")
        return textResource (styleCss, "text/css");

    if (path == "/assets/app.js")
        return textResource (appJs, "text/javascript");

    if (path == pageCompletePath)
        return textResource ("", "text/plain");

    if (path == "/assets/data.bin")
    {
        PlinketWebView::Resource resource;

        // Runs through the byte values 0 to 255 four times. Zero bytes and bytes that are not
        // valid UTF-8 would show up in the page's size or checksum if the data were treated as
        // text.
        for (int i = 0; i < 1024; ++i)
            resource.data.push_back ((std::byte) (i & 0xff));

        resource.mimeType = "application/octet-stream";
        return resource;
    }

    return std::nullopt;
}

// ProbeView registers one listener for each id here. An event the page sends under another id is
// not recorded, and waiting for it times out, so a new event in appJs needs an entry too.
const juce::StringArray& pageEventIds()
{
    static const juce::StringArray ids { "hello", "echo", "twiceCounts", "fetched", "opened", "size", "resized",
                                         "clicked", "typed", "rtPing", "rtResult", "tickCount", "pagePayload" };
    return ids;
}

//==============================================================================
struct ProbeView::Recorder
{
    // Adding a new id to a std::map leaves references to the other lists valid; waitForEvent holds
    // such a reference while events keep coming in.
    std::map<juce::String, std::vector<juce::var>> events;
    juce::StringArray resourcePaths;
    std::function<void (const juce::String&, const juce::var&)> callback;
};

// The recorder has to exist before the base class is built, because the options passed to the base
// already capture it. A member would be initialised too late, hence the second constructor.
ProbeView::ProbeView (bool nativeIntegration, int spareKeepTime)
    : ProbeView (nativeIntegration, spareKeepTime, std::make_shared<Recorder>())
{
}

ProbeView::ProbeView (bool nativeIntegration, int spareKeepTime, std::shared_ptr<Recorder> r)
    : PlinketWebView ([&]
      {
          // The callbacks capture r by value, not the view, so they keep the recorder alive for as
          // long as they exist themselves. r is moved into the member only after the base has been
          // built.
          auto options = Options()
                             .withNativeIntegrationEnabled (nativeIntegration)
                             .withKeepPageLoadedWhenBrowserIsHidden()
                             .withSparePageKeptFor (spareKeepTime)
                             .withResourceProvider ([r] (const juce::String& path)
                                                    {
                                                        r->resourcePaths.add (path);
                                                        return testPageResource (path);
                                                    });

          for (auto& id : pageEventIds())
              options = options.withEventListener (id, [r, id] (const juce::var& payload)
                                                   {
                                                       // Stored before the callback runs, so the callback
                                                       // already finds its own event in the list.
                                                       r->events[id].push_back (payload);

                                                       if (r->callback)
                                                           r->callback (id, payload);
                                                   });

          return options;
      }()),
      recorder (std::move (r))
{
}

// Records every request, including those it turns down. Only addresses under the resource root and
// about:blank are let through.
bool ProbeView::pageAboutToLoad (const juce::String& url)
{
    navigationRequests.add (url);
    return url.startsWith (getResourceProviderRoot()) || url == "about:blank";
}

void ProbeView::newWindowAttemptingToLoad (const juce::String& url)
{
    newWindowRequests.add (url);
}

void ProbeView::pageFinishedLoading (const juce::String& url)
{
    loadedPages.add (url);
}

// Creates an empty list for an id that has not occurred yet, so a test can start waiting before
// the first event.
std::vector<juce::var>& ProbeView::events (const juce::String& eventId)
{
    return recorder->events[eventId];
}

const juce::StringArray& ProbeView::resourcePaths() const
{
    return recorder->resourcePaths;
}

std::shared_ptr<const juce::StringArray> ProbeView::servedPaths() const
{
    // Points at the path list but shares ownership of the whole recorder, so the list can still be
    // read after the view has been deleted.
    return { recorder, &recorder->resourcePaths };
}

void ProbeView::onEvent (std::function<void (const juce::String&, const juce::var&)> callback)
{
    // There is one callback only: a second call replaces the first, and an empty function turns it
    // off.
    recorder->callback = std::move (callback);
}

// count is the total since the view was made, not the number of new events: with 1, an event that
// came earlier is returned at once. It must be at least 1, as the result is list[count - 1]. A
// timeout gives a void value, which looks the same as an event without a payload.
juce::var ProbeView::waitForEvent (const juce::String& eventId, std::size_t count, int timeoutMs)
{
    auto& list = events (eventId);

    if (! pumpUntil ([&] { return list.size() >= count; }, timeoutMs))
        return {};

    return list[count - 1];
}

juce::var ProbeView::ask (const juce::String& eventId, const juce::var& payload, const juce::String& answerId, int timeoutMs)
{
    // Counted before sending, so older answers are not mistaken for this one: with two already
    // stored, it waits for the third.
    auto before = events (answerId).size();
    emitEventIfBrowserIsVisible (eventId, payload);
    return waitForEvent (answerId, before + 1, timeoutMs);
}

//==============================================================================
TestWindow::TestWindow (std::unique_ptr<ProbeView> view, int width, int height)
    : webView (std::move (view))
{
    setOpaque (true);
    addAndMakeVisible (*webView);
    // Leads to resized(), which fits the view to the window, so the view has to be in place by
    // now.
    setBounds (0, 0, width, height);
    addToDesktop (0);
    setVisible (true);
}

TestWindow::~TestWindow()
{
    // Deletes the view while the window around it is still intact. A call to resized() from then
    // on finds a null pointer and does nothing.
    webView.reset();
}

void TestWindow::resized()
{
    if (webView != nullptr)
        webView->setBounds (getLocalBounds());
}

std::unique_ptr<ProbeView> TestWindow::takeView()
{
    // Detached before ownership moves to the caller; afterwards the window stays open without a
    // view.
    removeChildComponent (webView.get());
    return std::move (webView);
}

std::unique_ptr<TestWindow> openTestPage (bool nativeIntegration, int spareKeepTime)
{
    auto window = std::make_unique<TestWindow> (std::make_unique<ProbeView> (nativeIntegration, spareKeepTime));
    window->view().goToURL (PlinketWebView::getResourceProviderRoot());

    // hello shows that the page's listeners are ready, so the caller can use ask straight away; a
    // timeout gives a null window. Without native integration no hello can arrive, and the window
    // is returned while the page may still be loading.
    if (nativeIntegration && window->view().waitForEvent ("hello").isVoid())
        return nullptr;

    return window;
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (auto& [name, value] : properties)
        o->setProperty (name, value);

    // The conversion to var takes ownership of the new object, so nobody has to delete it.
    return o;
}

//==============================================================================
bool isRunning (int pid)
{
    if (pid <= 0)
        return false;

    auto stat = readFile ("/proc/" + std::to_string (pid) + "/stat");

    if (stat.empty())
        return false;

    // The state follows the command name, which is in parentheses.
    auto close = stat.rfind (')');
    // The name may itself contain parentheses, so the last one counts: in "42 (a) b) S 1" the
    // state S is two characters after it. A process that has ended but was not yet collected by
    // its parent still has an entry, with state Z, and counts as not running.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// Reads all processes once into a map from parent to children, then walks down from pid, which is
// not part of the result. Processes started after the scan are missed.
std::vector<int> descendantsOf (int pid)
{
    std::map<int, std::vector<int>> children;

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        // Entries that are not processes, such as "self", give 0 and are skipped.
        auto child = entry.getFileName().getIntValue();

        if (child <= 0)
            continue;

        auto stat = readFile ("/proc/" + std::to_string (child) + "/stat");
        auto close = stat.rfind (')');

        // A process can end between the listing and the read, which leaves the text empty.
        if (close == std::string::npos)
            continue;

        std::istringstream rest (stat.substr (close + 2));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        children[parent].push_back (child);
    }

    std::vector<int> result;
    std::vector<int> open { pid };

    while (! open.empty())
    {
        auto next = open.back();
        open.pop_back();

        for (auto child : children[next])
        {
            result.push_back (child);
            open.push_back (child);
        }
    }

    return result;
}

// Pss divides each shared page among the processes that map it, so values of several processes can
// be added without counting memory twice. The colon in the search keeps out lines such as
// "Pss_Anon:". Gives 0 if the process has gone.
long pssKilobytes (int pid)
{
    std::istringstream lines (readFile ("/proc/" + std::to_string (pid) + "/smaps_rollup"));
    std::string line;

    while (std::getline (lines, line))
        if (line.rfind ("Pss:", 0) == 0)
            return std::stol (line.substr (4));

    return 0;
}

// Adds up user and system time since the process started, in clock ticks, so load over a period is
// the difference of two calls. A process that has gone gives 0, which can make that difference
// negative.
long cpuTicks (int pid)
{
    auto stat = readFile ("/proc/" + std::to_string (pid) + "/stat");
    auto close = stat.rfind (')');

    if (close == std::string::npos)
        return 0;

    std::istringstream rest (stat.substr (close + 2));
    std::string field;
    long user = 0, system = 0;

    // Fields after the name: state is field 3; utime and stime are 14 and 15.
    for (int index = 3; index <= 15 && rest >> field; ++index)
    {
        if (index == 14)
            user = std::stol (field);
        else if (index == 15)
            system = std::stol (field);
    }

    return user + system;
}
} // namespace webviewtest
