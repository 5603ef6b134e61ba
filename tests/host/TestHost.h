#pragma once

// A small VST3 host of the kind that takes a plug-in's window seriously: it
// loads the built module, opens editors in X windows of its own through
// IPlugView, serves the plug-in's file descriptors from its own loop on its
// own GUI thread (this program's main thread) through IRunLoop, and ends the
// program on any X error, as GTK hosts do. JUCE's message loop never runs on
// the main thread here: once the last view is released, the plug-in's own
// message thread takes over, exactly as in a DAW.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "tests/support/XErrorHandler.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testhost
{
/** The host's GUI thread: X events of the host's own connection, the
    plug-in's file descriptors and timers, served by poll(). Plug-in windows
    reach it through IRunLoop objects (see RunLoopSharing). */
class RunLoop final
{
public:
    explicit RunLoop (Display*);

    /** Serves everything that is due, waiting at most the given time. */
    void runOnce (int maxWaitMs);

    /** Runs until the predicate holds; false when the time ran out first. */
    bool runUntil (const std::function<bool()>& done, int timeoutMs);
    void runFor (int milliseconds);

    std::size_t handlerCount() const { return handlers.size(); }

    Steinberg::tresult registerEventHandler (Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor);
    Steinberg::tresult unregisterEventHandler (Steinberg::Linux::IEventHandler*);
    Steinberg::tresult registerTimer (Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval);
    Steinberg::tresult unregisterTimer (Steinberg::Linux::ITimerHandler*);

private:
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };

    Display* display;
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
};

/** How the host hands IRunLoop objects to plug-in windows. Hosts with a
    window object per plug-in give each view one of its own; others (Ardour)
    give every view the same object. Both are served by the one loop. */
enum class RunLoopSharing
{
    objectPerView,
    oneObjectForAllViews
};

/** The loaded module: ModuleEntry and the factory, as a host first meets it. */
class Module
{
public:
    explicit Module (const std::string& path);
    ~Module();

    bool isLoaded() const noexcept { return factory != nullptr; }
    Steinberg::IPluginFactory& getFactory() { return *factory; }

    /** What a host does when it quits: ModuleExit, then unloads. */
    void unload();

private:
    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

class Host;

/** One plug-in instance: its component and edit controller, connected. */
class Instance
{
public:
    Instance (Host&, Module&);
    ~Instance();

    bool isValid() const noexcept { return controller != nullptr; }

    /** Opens the editor in a new host window; false if the plug-in refused. */
    bool openWindow();

    /** The host closes the window: removed(), then the view is released. */
    void closeWindow();

    bool hasWindow() const noexcept { return view != nullptr; }
    ::Window getWindow() const noexcept { return window; }

    /** The host resizes the plug-in's window, as when a user drags its edge. */
    void resizeWindow (int width, int height);

    /** The host tells the view its content scale, as on a scaled monitor;
        false if the view does not take one. */
    bool setContentScale (float scale);

    /** The window's size as the plug-in last asked for it. */
    Steinberg::ViewRect getSize() const noexcept { return size; }

    /** The host changes a parameter, found by its title, as its automation
        or its own controls do; false if there is no such parameter. */
    bool setParameter (const std::string& title, double normalised);

    /** The value of the plug-in's last performEdit for the parameter: what
        the host records from the plug-in's own window. */
    std::optional<double> lastEdit (const std::string& title) const;

private:
    class Frame;
    class EditRecorder;

    void connectParts (bool connect);
    std::optional<Steinberg::Vst::ParamID> findParameter (const std::string& title) const;

    Host& host;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::IPlugView* view = nullptr;
    std::unique_ptr<EditRecorder> edits;
    std::unique_ptr<Frame> frame;
    ::Window window = 0;
    Steinberg::ViewRect size {};
};

/** The IRunLoop a plug-in window is handed: a door to the host's loop. */
class RunLoopObject final : public Steinberg::Linux::IRunLoop
{
public:
    explicit RunLoopObject (RunLoop& l) : loop (l) {}

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler*) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler*) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void**) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

private:
    RunLoop& loop;
};

/** The host application: its X connection, its loop and its context. */
class Host
{
public:
    explicit Host (RunLoopSharing = RunLoopSharing::objectPerView);
    ~Host();

    Display* getDisplay() const noexcept { return display; }
    RunLoop& getLoop() { return *loop; }
    Steinberg::FUnknown* getContext();

    /** The object every view is handed, or nullptr where each view gets one of its own. */
    RunLoopObject* getSharedRunLoopObject() { return sharedRunLoopObject.get(); }

private:
    class Application;

    Display* display = nullptr;
    std::unique_ptr<RunLoop> loop;
    std::unique_ptr<RunLoopObject> sharedRunLoopObject;
    std::unique_ptr<Application> application;
};

} // namespace testhost
