#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace plinket::webview
{
/** The helper process that shows the page, and the socket to it.

    The helper is started with posix_spawn (never a fork of the host) and gets
    one end of a socket pair as descriptor 3 and nothing else. Writes go
    through a thread of their own, so a slow or stuck helper never blocks the
    message thread; reads are the owner's business (see channel()).
*/
class WebViewProcess
{
public:
    WebViewProcess() = default;
    ~WebViewProcess();

    /** The helper beside the binary that holds this code: the plug-in's
        module, or the executable. */
    static juce::File findHelper();

    /** Starts the helper; false when it cannot be started. */
    bool start (const juce::File& executable);

    /** Queues bytes for the helper; dropped once the helper is gone. */
    void send (std::string bytes);

    /** Closes the channel and waits a short, bounded time for the helper to
        end before killing it. Safe to call more than once. */
    void stop();

    /** True once the helper has exited, whether or not the channel has
        closed yet: processes it started may still hold its end. The exit is
        left for stop() to collect. */
    bool hasExited() const;

    int channel() const noexcept { return fd; }
    int processId() const noexcept { return pid; }

private:
    void writeLoop();

    int fd = -1;
    int pid = 0;
    std::thread writer;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> queue;
    bool stopping = false;

    JUCE_DECLARE_NON_COPYABLE (WebViewProcess)
};
} // namespace plinket::webview
