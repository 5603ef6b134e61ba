#include "webview/WebViewSpare.h"

#include "webview/WebViewHost.h"

PlinketWebView::Spare* PlinketWebView::Spare::instance = nullptr;
bool PlinketWebView::Spare::shutDown = false;

PlinketWebView::Spare::~Spare()
{
    // JUCE is shutting down: the helper ends here, before the code that
    // serves it goes.
    stopTimer();
    page.reset();
    instance = nullptr;
    shutDown = true;
}

void PlinketWebView::Spare::offer (const Options& options, const juce::String& url)
{
    if (shutDown || options.getSpareKeepTime() <= 0 || url.isEmpty())
        return;

    if (instance == nullptr)
        instance = new Spare();

    instance->keep (options, url);
}

std::unique_ptr<PlinketWebView::Host> PlinketWebView::Spare::take (const Options& options)
{
    if (instance == nullptr || instance->page == nullptr || ! instance->page->suits (options))
        return nullptr;

    instance->stopTimer();
    return std::move (instance->page);
}

void PlinketWebView::Spare::keep (const Options& options, const juce::String& url)
{
    if (page == nullptr || ! page->suits (options))
    {
        // The spare never calls a view's listeners; it keeps only what
        // serves the page (its files and its start).
        auto spareOptions = Options {}
                                .withNativeIntegrationEnabled (options.isNativeIntegrationEnabled())
                                .withBackgroundColour (options.getBackgroundColour())
                                .withResourceProvider (options.getResourceProvider())
                                .withSparePageKeptFor (options.getSpareKeepTime());

        if (options.keepsPageLoadedWhenBrowserIsHidden())
            spareOptions = spareOptions.withKeepPageLoadedWhenBrowserIsHidden();

        page = std::make_unique<Host> (spareOptions, url);

        if (! page->start())
        {
            page.reset();
            return;
        }

        page->onSpareEnded = [this] { drop(); };
    }

    startTimer (options.getSpareKeepTime());
}

void PlinketWebView::Spare::drop()
{
    stopTimer();
    page.reset();
}
