#include "editor/BackgroundJob.h"

#include <thread>
#include <vector>

namespace plinket
{
namespace
{
    /** Every thread started for background work. Finished ones are joined
        whenever another starts; the rest when the module's statics are
        destroyed, which a host's dlclose does before it unmaps the code
        those threads run. */
    class WorkThreads
    {
    public:
        ~WorkThreads()
        {
            const std::lock_guard<std::mutex> lock (mutex);

            for (auto& entry : threads)
                entry.thread.join();
        }

        void start (std::function<void()> work)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            joinFinished();

            auto done = std::make_shared<std::atomic<bool>> (false);
            threads.push_back ({ std::thread ([work = std::move (work), done]
                                              {
                                                  work();
                                                  done->store (true);
                                              }),
                                 done });
        }

    private:
        struct Entry
        {
            std::thread thread;
            std::shared_ptr<std::atomic<bool>> done;
        };

        // Joining one that has set its flag waits only for its last few
        // instructions.
        void joinFinished()
        {
            for (auto it = threads.begin(); it != threads.end();)
            {
                if (it->done->load())
                {
                    it->thread.join();
                    it = threads.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }

        std::mutex mutex;
        std::vector<Entry> threads;
    };

    WorkThreads& workThreads()
    {
        static WorkThreads threads;
        return threads;
    }
} // namespace

void startWorkThread (std::function<void()> work)
{
    workThreads().start (std::move (work));
}
} // namespace plinket
