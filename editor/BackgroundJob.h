#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace plinket
{
/** Starts `work` on a thread of its own that nobody who starts it ever waits
    for. The threads belong to the module rather than to whoever started them:
    when the module's statics go (a host unloading the plug-in, or the
    process ending) every one still running is joined, so none is left
    executing code that is about to be unmapped. Work handed here must
    therefore end by itself in bounded time; a job is told when its result is
    no longer wanted, so that it can end sooner. */
void startWorkThread (std::function<void()> work);

/** Work on a thread of its own whose result can be collected by polling or
    abandoned at any time.

    The job owns everything it works on (its function and that function's
    captures) together with the slot for its result, shared with the thread;
    abandoning it (or destroying it) only lets go of that slot and asks the
    work to stop, without waiting. The thread then finishes alone and touches
    nothing of whoever started it. */
template <typename Result>
class BackgroundJob
{
public:
    BackgroundJob() = default;
    BackgroundJob (BackgroundJob&&) noexcept = default;
    BackgroundJob& operator= (BackgroundJob&& other) noexcept
    {
        abandon();
        state = std::move (other.state);
        return *this;
    }

    ~BackgroundJob() { abandon(); }

    /** Runs `work (cancelled)` on a new thread; `cancelled` turns true once
        the result is no longer wanted, for work that can stop early. */
    template <typename Work>
    static BackgroundJob start (Work&& work)
    {
        BackgroundJob job;
        job.state = std::make_shared<State>();

        startWorkThread ([state = job.state, work = std::forward<Work> (work)]() mutable
                           {
                               std::optional<Result> result;

                               try
                               {
                                   result.emplace (work (state->cancelled));
                               }
                               catch (...)
                               {
                                   // Nothing may escape into the thread's end; the
                                   // owner sees a job that finished with no result.
                               }

                               const std::lock_guard<std::mutex> lock (state->mutex);
                               state->result = std::move (result);
                               state->finished = true;
                               state->changed.notify_all();
                           });

        return job;
    }

    /** True from start until the result is taken or the job abandoned. */
    bool isActive() const noexcept { return state != nullptr; }

    bool isFinished() const
    {
        if (state == nullptr)
            return false;

        const std::lock_guard<std::mutex> lock (state->mutex);
        return state->finished;
    }

    /** The result of a finished job (nothing when its work threw); the job
        is then inactive. */
    std::optional<Result> take()
    {
        std::optional<Result> result;

        if (state != nullptr)
        {
            const std::lock_guard<std::mutex> lock (state->mutex);
            result = std::move (state->result);
        }

        state.reset();
        return result;
    }

    /** Blocks until the work has finished. For tests and tools that drive
        the work step by step; a window never waits. */
    void wait() const
    {
        if (state == nullptr)
            return;

        std::unique_lock<std::mutex> lock (state->mutex);
        state->changed.wait (lock, [this] { return state->finished; });
    }

    /** Asks the work to stop and forgets it, without waiting. */
    void abandon() noexcept
    {
        if (state != nullptr)
            state->cancelled = true;

        state.reset();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Result> result;
        bool finished = false;
        std::atomic<bool> cancelled { false };
    };

    std::shared_ptr<State> state;
};
} // namespace plinket
