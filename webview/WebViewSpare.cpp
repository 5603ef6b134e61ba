/*
 * Runs one hidden page ahead of need and passes it to the next view whose settings match. An offer
 * either starts a page or renews the time of the one already held; the timer, the helper's end or
 * shutdown drops it. Until a view takes it, the page is its session's listener: it answers
 * requests itself and queues what the view must see. Taking moves the session, the queue and the
 * load state out, after which the emptied page is deleted.
 */
#include "webview/WebViewSpare.h"

namespace plinket::webview
{
namespace
{
    // A spare whose page keeps talking with no view to hear it keeps this much.
    constexpr size_t maxHeldFrames = 256;
} // namespace

/** The kept page: its session's listener while no view has it. */
class SpareKeeper::Page final : public PageListener
{
public:
    Page (const PageSettings& settingsIn, const juce::String& urlIn, std::function<void()> onEnd)
        : settings (settingsIn), url (urlIn), ended (std::move (onEnd))
    {
    }

    bool start()
    {
        if (! session->start (settings.nativeIntegration, settings.background))
            return false;

        session->send ({ FrameType::navigate, { url.toStdString() } });
        return true;
    }

    // Neither address nor resources are compared, so an offer for another address keeps the page
    // already held; handTo passes on the address that page was started with.
    bool suits (const PageSettings& viewSettings) const
    {
        return viewSettings.nativeIntegration == settings.nativeIntegration
            && viewSettings.background == settings.background;
    }

    bool isAlive() { return session->isAlive(); }

    SpareKeeper::Taken handTo (PageListener& view)
    {
        // Built while the session is still owned here, since it takes a reference; moving the
        // unique_ptr afterwards leaves the session object where it is.
        auto handover = std::make_unique<SpareHandover> (*session, view, url, std::move (held), loadAnswered);
        return { std::move (session), std::move (handover) };
    }

    void frameReceived (const Frame& frame) override
    {
        auto& f = frame.fields;

        if (isForTheView (frame.type))
        {
            // When full, the newest frames are lost and the oldest stay: with 256 held, the 257th
            // is dropped.
            if (held.size() < maxHeldFrames)
                held.push_back (frame);
        }
        else if (frame.type == FrameType::resourceRequest)
        {
            if (auto answer = answerResourceRequest (frame, settings.resources))
                session->send (*answer);
        }
        else if (frame.type == FrameType::navigationRequest && f.size() == 2 && parseNumber (f[0]))
        {
            // A spare goes nowhere but to its own address.
            const auto isOwnLoad = juce::String::fromUTF8 (f[1].data(), (int) f[1].size()) == url;
            // Stays true once the page's own load was allowed; a later refusal does not clear it.
            loadAnswered = loadAnswered || isOwnLoad;
            session->send ({ FrameType::policyAnswer, { f[0], isOwnLoad ? "1" : "0" } });
        }
        else if (frame.type == FrameType::newWindowRequest && f.size() == 2 && parseNumber (f[0]))
        {
            session->send ({ FrameType::policyAnswer, { f[0], "0" } });
        }
    }

    // Lets the keeper drop it, which deletes this page (and the function).
    void pageEnded() override
    {
        // Called through a local copy, because the member is destroyed while the call is still
        // running.
        auto onEnd = ended;
        onEnd();
    }

private:
    const PageSettings settings;
    const juce::String url;
    std::function<void()> ended;
    std::unique_ptr<HelperSession> session = std::make_unique<HelperSession> (*this);
    std::deque<Frame> held;
    bool loadAnswered = false;
};

//==============================================================================
SpareKeeper* SpareKeeper::instance = nullptr;
bool SpareKeeper::shutDown = false;

SpareKeeper::SpareKeeper() = default;

SpareKeeper::~SpareKeeper()
{
    // JUCE is shutting down: the helper ends here, before the code that
    // serves it goes.
    stopTimer();
    page.reset();
    instance = nullptr;
    // Without this a late offer would find no instance and create a new keeper after JUCE's
    // shutdown clean-up.
    shutDown = true;
}

void SpareKeeper::offer (const PageSettings& settings, const juce::String& url, int keepTime)
{
    if (shutDown || keepTime <= 0 || url.isEmpty())
        return;

    if (instance == nullptr)
        instance = new SpareKeeper();

    instance->keep (settings, url, keepTime);
}

std::optional<SpareKeeper::Taken> SpareKeeper::take (const PageSettings& settings, PageListener& view)
{
    if (instance == nullptr || ! instance->keepsOneThatSuits (settings))
        return std::nullopt;

    instance->stopTimer();
    auto taken = instance->page->handTo (view);
    instance->page.reset();
    return taken;
}

bool SpareKeeper::keepsOneThatSuits (const PageSettings& settings)
{
    return page != nullptr && page->suits (settings) && page->isAlive();
}

void SpareKeeper::keep (const PageSettings& settings, const juce::String& url, int keepTime)
{
    if (! keepsOneThatSuits (settings))
    {
        // Assigning destroys an unsuitable page held before, and its session with it.
        page = std::make_unique<Page> (settings, url, [this] { drop(); });

        if (! page->start())
        {
            page.reset();
            return;
        }
    }

    // Restarts a running countdown: a spare offered for 5000 ms and offered again after 3000 ms
    // with 5000 ends at 8000, not at 5000.
    startTimer (keepTime);
}

void SpareKeeper::drop()
{
    stopTimer();
    page.reset();
}
} // namespace plinket::webview
