#include "WebViewTestHarness.h"
#include "webview/WebViewScript.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <csignal>
#include <fstream>
#include <unistd.h>

using namespace webviewtest;

namespace
{
const juce::String root = PlinketWebView::getResourceProviderRoot();

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

const juce::StringArray& awkwardStrings()
{
    static const juce::StringArray strings {
        "double \"quotes\" and 'single' ones",
        "back\\slash \\\\ and \\u0041 that is not an escape",
        utf8 ("line\xe2\x80\xa8separator and paragraph\xe2\x80\xa9separator"),
        utf8 ("non-ASCII: \xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x8e\xb9"),
        "</script><script>throw 1</script>",
        "tab\tnew line\ncarriage return\r",
        utf8 ("control \x01\x07\x1b\x1f characters"),
        "${template} `backtick` );alert(1);(",
        "",
    };
    return strings;
}

/** A payload of `count` nested items: about 230 bytes of JSON each. */
juce::var makeLargePayload (int count)
{
    auto& texts = awkwardStrings();
    juce::Array<juce::var> items;

    for (int i = 0; i < count; ++i)
    {
        auto* inner = new juce::DynamicObject();
        inner->setProperty ("list", juce::Array<juce::var> { i, texts[(i + 1) % texts.size()], juce::Array<juce::var> { (i + 1) * 1.5, juce::var() } });
        inner->setProperty ("deeper", juce::Array<juce::var> { juce::Array<juce::var> { juce::Array<juce::var> { texts[i % texts.size()] } } });

        auto* item = new juce::DynamicObject();
        item->setProperty ("index", i);
        item->setProperty ("text", texts[i % texts.size()]);
        item->setProperty ("ratio", (i + 1) / 7.0);
        item->setProperty ("flag", i % 2 == 0);
        item->setProperty ("inner", inner);
        items.add (item);
    }

    auto* payload = new juce::DynamicObject();
    payload->setProperty ("items", items);
    payload->setProperty ("awkward", juce::Array<juce::var> (texts.strings.begin(), texts.size()));
    payload->setProperty ("empty", new juce::DynamicObject());
    payload->setProperty ("emptyList", juce::Array<juce::var>());
    return payload;
}

/** Same JSON value: texts exact, numbers to the last few bits. */
bool sameValue (const juce::var& a, const juce::var& b)
{
    if (a.isString() || b.isString())
        return a.isString() && b.isString() && a.toString() == b.toString();

    if (a.isBool() || b.isBool())
        return a.isBool() && b.isBool() && (bool) a == (bool) b;

    if (a.isVoid() || b.isVoid())
        return a.isVoid() && b.isVoid();

    if (auto* arrayA = a.getArray())
    {
        auto* arrayB = b.getArray();

        if (arrayB == nullptr || arrayA->size() != arrayB->size())
            return false;

        for (int i = 0; i < arrayA->size(); ++i)
            if (! sameValue (arrayA->getReference (i), arrayB->getReference (i)))
                return false;

        return true;
    }

    if (auto* objectA = a.getDynamicObject())
    {
        auto* objectB = b.getDynamicObject();

        if (objectB == nullptr || objectA->getProperties().size() != objectB->getProperties().size())
            return false;

        for (auto& property : objectA->getProperties())
            if (! objectB->hasProperty (property.name) || ! sameValue (property.value, objectB->getProperty (property.name)))
                return false;

        return true;
    }

    auto x = (double) a, y = (double) b;
    return std::abs (x - y) <= 1.0e-12 * std::max (1.0, std::abs (x));
}

juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return {};

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return output;
}

/** The screen's colour at a point, as "rrggbb". */
juce::String screenColourAt (int x, int y)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto text = run ({ "import", "-window", "root", "-crop", "1x1+" + juce::String (x) + "+" + juce::String (y), "-depth", "8", "txt:-" });
    auto hash = text.lastIndexOfChar ('#');
    return hash >= 0 ? text.substring (hash + 1, hash + 7).toLowerCase() : juce::String();
}

bool waitForScreenColour (int x, int y, const juce::String& colour)
{
    return pumpUntil ([&] { return screenColourAt (x, y) == colour; });
}

bool allEnded (const std::vector<int>& pids)
{
    for (auto pid : pids)
        if (isRunning (pid))
            return false;

    return true;
}

bool waitUntilEnded (const std::vector<int>& pids)
{
    return pumpUntil ([&] { return allEnded (pids); });
}

std::vector<int> helperAndDescendants (int helper)
{
    auto pids = descendantsOf (helper);
    pids.push_back (helper);
    return pids;
}

juce::File selfExecutable()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

/** Runs a script in the page and waits for its value. */
juce::var evaluate (ProbeView& view, const juce::String& script)
{
    juce::var result;
    bool done = false;
    view.evaluateJavascript (script, [&] (const juce::var& value) { result = value; done = true; });
    pumpUntil ([&] { return done; });
    return result;
}

/** Interleaves scripts and events, and checks that the page saw them in
    the order they were sent: neither may overtake the other. */
::testing::AssertionResult scriptsAndEventsKeepTheirOrder (ProbeView& view)
{
    evaluate (view, "window.orderSeen = []; window.__JUCE__.backend.addEventListener ('ordered', (p) => window.orderSeen.push ('e' + p.n)); 1");

    juce::StringArray expected;

    for (int i = 0; i < 300; ++i)
    {
        view.evaluateJavascript ("window.orderSeen.push ('s" + juce::String (i) + "')", {});
        view.emitEventIfBrowserIsVisible ("ordered", object ({ { "n", i } }));
        expected.add ("s" + juce::String (i));
        expected.add ("e" + juce::String (i));
    }

    auto seen = evaluate (view, "window.orderSeen.join (',')").toString();

    if (seen != expected.joinIntoString (","))
        return ::testing::AssertionFailure() << "the page saw: " << seen.substring (0, 400);

    return ::testing::AssertionSuccess();
}

class WebView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = openTestPage();
        ASSERT_NE (window, nullptr) << "the test page did not come up";
    }

    void TearDown() override
    {
        window.reset();
        pumpFor (20);
    }

    ProbeView& view() { return window->view(); }

    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST_F (WebView, EventsCarryLargeNestedPayloadsAndAwkwardTextsBothWays)
{
    // Native to page carries any size; page to native up to the message limit.
    auto payload = makeLargePayload (200);
    const auto size = (size_t) juce::JSON::toString (payload, true).getNumBytesAsUTF8();
    ASSERT_GT (size, plinket::webview::maxScriptMessageBytes / 2);
    ASSERT_LT (size, plinket::webview::maxScriptMessageBytes - 1024);

    auto echo = view().ask ("probe", payload, "echo");
    ASSERT_FALSE (echo.isVoid());
    EXPECT_TRUE (sameValue (payload, echo));

    // An echo the page may not send is refused where it arrives, unread.
    EXPECT_TRUE (view().ask ("probe", makeLargePayload (1300), "echo", 3000).isVoid());

    // Each awkward text on its own, so a failure names it.
    for (auto& text : awkwardStrings())
    {
        auto answer = view().ask ("probe", object ({ { "text", text } }), "echo");
        EXPECT_EQ (answer["text"].toString(), text);
    }

    // Payloads that are not objects arrive as what they are.
    for (auto& value : { juce::var (42), juce::var ("just text"), juce::var (juce::Array<juce::var> { 1, 2 }), juce::var (true) })
        EXPECT_TRUE (sameValue (view().ask ("probe", value, "echo"), value));
}

TEST_F (WebView, TheBridgeExistsBeforeThePageScriptsRun)
{
    auto hello = view().events ("hello").front();
    EXPECT_TRUE ((bool) hello["bridgeAtFirstScript"]);
    EXPECT_EQ (hello["href"].toString(), root);
}

TEST (WebViewWithoutIntegration, ThePageHasNoBridge)
{
    auto window = openTestPage (false);
    ASSERT_NE (window, nullptr);

    // The page's first script leaves for this address when it finds no bridge.
    EXPECT_TRUE (pumpUntil ([&] { return window->view().navigationRequests.contains (root + "no-bridge"); }));
}

TEST_F (WebView, ScriptsAndEventsReachThePageInTheOrderTheyWereSent)
{
    EXPECT_TRUE (scriptsAndEventsKeepTheirOrder (view()));

    // A script that throws or does not parse stops none that follow it.
    view().evaluateJavascript ("throw new Error ('on purpose')", {});
    view().evaluateJavascript ("this is not a script", {});
    EXPECT_EQ ((int) evaluate (view(), "6 * 7"), 42);
    EXPECT_EQ (view().ask ("probe", object ({ { "after", "errors" } }), "echo")["after"].toString(), "errors");
}

TEST_F (WebView, ARemovedListenerHearsNothing)
{
    view().emitEventIfBrowserIsVisible ("twice", object ({}));
    view().emitEventIfBrowserIsVisible ("twice", object ({}));
    auto counts = view().ask ("twiceReport", object ({}), "twiceCounts");
    EXPECT_EQ ((int) counts["first"], 2);
    EXPECT_EQ ((int) counts["second"], 0);
}

TEST_F (WebView, ResourcesCarryTheirMimeTypesAndMissingOnesAreNotFound)
{
    struct Case
    {
        juce::String path;
        int status;
        juce::String type;
        int size;
    };

    const std::vector<Case> cases {
        { "/", 200, "text/html", -1 },
        { "/style.css", 200, "text/css", -1 },
        { "/assets/app.js", 200, "text/javascript", -1 },
        { "/assets/data.bin", 200, "application/octet-stream", 1024 },
        { "/missing.png", 404, {}, -1 },
        { "/Style.css", 404, {}, -1 },
        { "/style.css?v=1", 404, {}, -1 },
    };

    juce::Array<juce::var> paths;

    for (auto& c : cases)
        paths.add (root + c.path.substring (1));

    auto fetched = view().ask ("fetch", object ({ { "paths", paths } }), "fetched");
    ASSERT_EQ (fetched.size(), (int) cases.size());

    for (int i = 0; i < (int) cases.size(); ++i)
    {
        auto& expected = cases[(size_t) i];
        auto result = fetched[i];
        EXPECT_EQ ((int) result["status"], expected.status) << expected.path << " " << result["type"].toString();

        if (expected.status == 200)
            EXPECT_TRUE (result["type"].toString().startsWith (expected.type)) << expected.path << ": " << result["type"].toString();

        if (expected.size >= 0)
            EXPECT_EQ ((int) result["size"], expected.size);
    }

    // The binary file arrives byte for byte.
    int sum = 0;

    for (int i = 0; i < 1024; ++i)
        sum = (sum * 31 + (i & 0xff)) % 65521;

    EXPECT_EQ ((int) fetched[3]["sum"], sum);

    // The provider sees paths from "/", query text included.
    EXPECT_TRUE (view().resourcePaths().contains ("/"));
    EXPECT_TRUE (view().resourcePaths().contains ("/style.css?v=1"));
}

TEST_F (WebView, OnlyTheResourceRootAndTheBlankPageLoad)
{
    // Links followed by the page, and loads asked for natively (the path a
    // file dropped on the view takes).
    struct Case
    {
        juce::String url;
        bool fromPage;
    };

    const std::vector<Case> cases {
        { "https://example.com/", true },
        { "juce://elsewhere/index.html", true },
        { "file:///etc/passwd", false },
        { "data:text/html,<p>x</p>", false },
    };

    for (auto& [url, fromPage] : cases)
    {
        if (fromPage)
            view().emitEventIfBrowserIsVisible ("navigate", object ({ { "url", url } }));
        else
            view().goToURL (url);

        EXPECT_TRUE (pumpUntil ([&] { return view().navigationRequests.contains (url); })) << url;

        // The page is still there and still answers.
        EXPECT_FALSE (view().ask ("probe", object ({ { "after", url } }), "echo").isVoid()) << url;
        EXPECT_FALSE (view().loadedPages.contains (url));
    }

    view().emitEventIfBrowserIsVisible ("navigate", object ({ { "url", "about:blank" } }));
    EXPECT_TRUE (pumpUntil ([&] { return view().loadedPages.contains ("about:blank"); }));

    // And back.
    auto hellos = view().events ("hello").size();
    view().goToURL (root);
    EXPECT_FALSE (view().waitForEvent ("hello", hellos + 1).isVoid());
}

TEST_F (WebView, ANewWindowNeverOpens)
{
    // A user's click on a link that targets a new window.
    run ({ "xdotool", "mousemove", "12", "168", "click", "1" });
    EXPECT_TRUE (pumpUntil ([&] { return view().newWindowRequests.size() == 1; }));

    auto opened = view().ask ("openWindow", object ({ { "url", root + "popup" } }), "opened");
    EXPECT_FALSE ((bool) opened["gotWindow"]);
    EXPECT_TRUE (pumpUntil ([&] { return view().newWindowRequests.size() == 2; }));
    EXPECT_EQ (view().newWindowRequests, juce::StringArray (root + "popup", root + "popup"));

    // The page stays where it was.
    EXPECT_FALSE (view().ask ("probe", object ({}), "echo").isVoid());
    EXPECT_FALSE (view().loadedPages.contains (root + "popup"));
    EXPECT_FALSE (view().navigationRequests.contains (root + "popup"));
}

TEST_F (WebView, ClicksAndTypingReachThePage)
{
    // The window sits at the screen's top-left corner.
    run ({ "xdotool", "mousemove", "60", "40", "click", "1" });
    auto clicked = view().waitForEvent ("clicked");
    ASSERT_FALSE (clicked.isVoid());
    EXPECT_EQ ((int) clicked["x"], 60);
    EXPECT_EQ ((int) clicked["y"], 40);

    // Typing goes where the focus is once the click has arrived.
    run ({ "xdotool", "mousemove", "50", "132", "click", "1" });
    EXPECT_TRUE (pumpUntil ([&] { return evaluate (view(), "document.activeElement.id").toString() == "field"; }));
    run ({ "xdotool", "type", "--delay", "20", "Hi!" });
    EXPECT_TRUE (pumpUntil ([&] { return ! view().events ("typed").empty() && view().events ("typed").back()["text"] == "Hi!"; }));
}

TEST_F (WebView, ThePageFollowsTheComponentSize)
{
    // The page hears of a new size from the web process some time after its
    // window was resized, so each size is awaited.
    const auto pageHasSize = [&] (int width, int height)
    {
        return pumpUntil ([&]
        {
            auto s = view().ask ("size", object ({}), "size", 2000);
            return (int) s["width"] == width && (int) s["height"] == height;
        });
    };

    EXPECT_TRUE (pageHasSize (400, 300));

    window->setSize (612, 315);
    EXPECT_TRUE (pageHasSize (612, 315));
}

TEST_F (WebView, EventsWaitForTheViewToBeShowing)
{
    view().setVisible (false);
    view().emitEventIfBrowserIsVisible ("probe", object ({ { "n", 1 } }));
    window->setVisible (false);
    view().setVisible (true);
    view().emitEventIfBrowserIsVisible ("probe", object ({ { "n", 2 } }));

    window->setVisible (true);
    auto echo = view().ask ("probe", object ({ { "n", 3 } }), "echo");

    // Frames keep their order, so anything sent while hidden would have come first.
    ASSERT_EQ (view().events ("echo").size(), 1u);
    EXPECT_EQ ((int) echo["n"], 3);
}

TEST_F (WebView, AHelperThatDiesLeavesAnEmptyAreaAndANewViewStartsAFreshOne)
{
    EXPECT_TRUE (waitForScreenColour (100, 50, "333355")) << "the page is not on screen";

    auto helper = view().getHelperProcessId();
    ASSERT_GT (helper, 0);
    auto processes = helperAndDescendants (helper);
    ::kill (helper, SIGKILL);

    EXPECT_TRUE (pumpUntil ([&] { return ! view().hasPageWindow(); }));
    EXPECT_EQ (view().getHelperProcessId(), 0);
    EXPECT_TRUE (waitForScreenColour (100, 50, "151515"));
    view().emitEventIfBrowserIsVisible ("probe", object ({})); // goes nowhere, harmlessly
    EXPECT_TRUE (waitUntilEnded (processes));

    window.reset();
    window = openTestPage();
    ASSERT_NE (window, nullptr);
    EXPECT_NE (view().getHelperProcessId(), helper);
    EXPECT_FALSE (view().ask ("probe", object ({}), "echo").isVoid());
}

TEST_F (WebView, ClosingTheViewEndsTheHelperAndItsWebProcesses)
{
    auto processes = helperAndDescendants (view().getHelperProcessId());
    ASSERT_GE (processes.size(), 2u) << "expected WebKit's own processes under the helper";

    window.reset();
    EXPECT_FALSE (isRunning (processes.back())) << "the helper outlived its view";
    EXPECT_TRUE (waitUntilEnded (processes));
}

// A page busy in a script cannot hear its helper go: the helper ends it,
// rather than leave it to WebKit's watchdog, which aborts it ten seconds on.
TEST_F (WebView, ClosingTheViewEndsABusyPageAtOnce)
{
    auto processes = helperAndDescendants (view().getHelperProcessId());
    ASSERT_GE (processes.size(), 2u) << "expected WebKit's own processes under the helper";
    // The loop starts as soon as the page has answered.
    EXPECT_TRUE ((bool) evaluate (view(), "setTimeout (() => { for (;;) {} }, 0); true"));

    window.reset();
    EXPECT_TRUE (pumpUntil ([&] { return allEnded (processes); }, 5000)) << "a busy page outlived its view";
}

/** What a process's descriptor refers to, as /proc names it ("socket:[N]"). */
static std::string descriptorTarget (int pid, const std::string& fd)
{
    char target[128] = {};
    const auto path = "/proc/" + std::to_string (pid) + "/fd/" + fd;
    const auto length = ::readlink (path.c_str(), target, sizeof (target) - 1);
    return length > 0 ? std::string (target, (size_t) length) : std::string();
}

// Only the helper holds its end of the channel: were WebKit's processes to
// inherit it, a helper that dies would leave the channel open, and the view
// would not hear of it until they went too.
TEST_F (WebView, OnlyTheHelperHoldsTheChannel)
{
    const auto processes = helperAndDescendants (view().getHelperProcessId());
    ASSERT_GE (processes.size(), 2u) << "expected WebKit's own processes under the helper";

    const auto helper = processes.back();
    const auto channel = descriptorTarget (helper, "3");
    ASSERT_EQ (channel.rfind ("socket:", 0), 0u) << "the helper's descriptor 3 is " << channel;

    for (auto pid : processes)
    {
        if (pid == helper)
            continue;

        const auto folder = "/proc/" + std::to_string (pid) + "/fd";

        for (const auto& entry : std::filesystem::directory_iterator (folder, std::filesystem::directory_options::skip_permission_denied))
            EXPECT_NE (descriptorTarget (pid, entry.path().filename().string()), channel)
                << "process " << pid << " holds the helper's channel as descriptor " << entry.path().filename();
    }
}

TEST (WebViewProcesses, KillingTheHostLeavesNoHelperBehind)
{
    auto report = juce::File::createTempFile ("webview-orphan");
    juce::ChildProcess host;
    ASSERT_TRUE (host.start (juce::StringArray { selfExecutable().getFullPathName(), "--orphan-child", report.getFullPathName() }, 0));

    ASSERT_TRUE (pumpUntil ([&] { return report.loadFileAsString().endsWith ("\n"); }, 2 * patience)) << "the child never opened its page";
    juce::StringArray pids;
    pids.addTokens (report.loadFileAsString(), " \n", {});
    pids.removeEmptyStrings();
    report.deleteFile();

    std::vector<int> processes;

    for (auto& pid : pids)
        processes.push_back (pid.getIntValue());

    ASSERT_GE (processes.size(), 2u);
    host.kill();
    host.waitForProcessToFinish (5000);

    EXPECT_TRUE (waitUntilEnded (processes));
}

TEST (WebViewProcesses, WithoutAHelperTheViewStaysAnEmptyArea)
{
    // A copy of this program in a folder with no helper beside it.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    auto copy = folder.getFile().getChildFile ("lonely");
    ASSERT_TRUE (selfExecutable().copyFileTo (copy));
    copy.setExecutePermission (true);

    auto report = folder.getFile().getChildFile ("report");
    auto output = run ({ copy.getFullPathName(), "--missing-helper-child", report.getFullPathName() });
    EXPECT_EQ (report.loadFileAsString(), "running=0 colour=151515") << output;
    folder.getFile().deleteRecursively();
}

//==============================================================================
namespace
{
/** Opens the page, reports its processes, then waits to be killed. */
int orphanChild (const juce::String& reportPath)
{
    auto window = openTestPage();

    if (window == nullptr)
        return 1;

    auto helper = window->view().getHelperProcessId();
    pumpUntil ([&] { return descendantsOf (helper).size() >= 2; });

    juce::String text;

    for (auto pid : helperAndDescendants (helper))
        text << pid << " ";

    juce::File (reportPath).replaceWithText (text.trim() + "\n");

    for (;;)
        pumpFor (1000);
}

int missingHelperChild (const juce::String& reportPath)
{
    TestWindow window (std::make_unique<ProbeView>());
    window.view().goToURL (root);

    // The area shows its background once the window has painted; whatever
    // shows then (or after the bound) is reported.
    juce::String colour;
    pumpUntil ([&] { colour = screenColourAt (100, 50); return colour == "151515"; });
    auto running = window.view().hasPageWindow();
    juce::File (reportPath).replaceWithText ("running=" + juce::String ((int) running) + " colour=" + colour);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    GuiEnvironment gui;

    if (argc == 3 && juce::String (argv[1]) == "--orphan-child")
        return orphanChild (argv[2]);

    if (argc == 3 && juce::String (argv[1]) == "--missing-helper-child")
        return missingHelperChild (argv[2]);

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
