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
#include <string>
#include <vector>

namespace testhost
{
/** The host's GUI thread: X events of the host's own connection, the
    plug-in's file descriptors and timers, served by poll(). Each plug-in
    window reaches it through an IRunLoop object of its own. */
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

private:
    class Frame;

    void connectParts (bool connect);

    Host& host;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::IPlugView* view = nullptr;
    std::unique_ptr<Frame> frame;
    ::Window window = 0;
    Steinberg::ViewRect size {};
};

/** The host application: its X connection, its loop and its context. */
class Host
{
public:
    Host();
    ~Host();

    Display* getDisplay() const noexcept { return display; }
    RunLoop& getLoop() { return *loop; }
    Steinberg::FUnknown* getContext();

private:
    class Application;

    Display* display = nullptr;
    std::unique_ptr<RunLoop> loop;
    std::unique_ptr<Application> application;
};

} // namespace testhost
