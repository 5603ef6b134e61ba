/*
 * Plays a VST3 host in miniature: it loads a plug-in library, creates its component and
 * controller, and shows its editor in a plain X11 window. A Host owns the display and the one
 * RunLoop; an Instance borrows both, and its Frame leads the view to that loop, through which the
 * plug-in's descriptors and timers are served whenever a test pumps it. Edits made in the editor
 * come back through EditRecorder. Nothing here locks, so everything belongs on one thread.
 * Teardown runs from the inside out: instances go before the module that holds their code and
 * before the host whose display they use.
 */
#include "TestHost.h"

#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

using namespace Steinberg;

// The interface ids this host uses; the base ones come with the SDK's coreiids.cpp.
namespace Steinberg
{
// The SDK headers only declare these iid members. Each line defines one, and the queries below
// would not link without them.
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (IPlugViewContentScaleSupport)
DEF_CLASS_IID (Linux::IRunLoop)
DEF_CLASS_IID (Linux::IEventHandler)
DEF_CLASS_IID (Linux::ITimerHandler)
DEF_CLASS_IID (Vst::IComponent)
DEF_CLASS_IID (Vst::IEditController)
DEF_CLASS_IID (Vst::IHostApplication)
DEF_CLASS_IID (Vst::IConnectionPoint)
DEF_CLASS_IID (Vst::IComponentHandler)
} // namespace Steinberg

namespace testhost
{
namespace
{
    // The host's objects live as long as the host; they answer for one interface each.
    template <typename Interface>
    tresult answerQuery (Interface* self, const TUID iid, void** object)
    {
        // FUnknown is accepted besides the interface itself, since every VST3 object must answer
        // for it. No reference is added: the objects answering here have fixed counts and are
        // owned by the host's side.
        if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = self;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }
} // namespace

//==============================================================================
RunLoop::RunLoop (Display* d) : display (d) {}

tresult RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    // One handler may be registered for several descriptors; each pair gets its own entry.
    handlers.emplace_back (handler, fd);
    return kResultOk;
}

tresult RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    // Removal goes by handler alone, so a handler registered for two descriptors loses both
    // entries in one call. The size before tells whether anything matched; an unknown handler gets
    // kInvalidArgument.
    const auto before = handlers.size();
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (auto& h) { return h.first == handler; }),
                    handlers.end());
    return handlers.size() != before ? kResultOk : kInvalidArgument;
}

tresult RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval is refused because such a timer would be due on every pass and poll would
    // never wait.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const std::chrono::milliseconds interval ((long) milliseconds);
    // The first call comes one full interval after registration, not at once.
    timers.push_back ({ handler, interval, std::chrono::steady_clock::now() + interval });
    return kResultOk;
}

tresult RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const auto before = timers.size();
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (auto& t) { return t.handler == handler; }),
                  timers.end());
    return timers.size() != before ? kResultOk : kInvalidArgument;
}

// One pass: drain X events, sleep until a descriptor is ready, a timer is due or maxWaitMs is
// over, then call the handlers and after them the timers. Callbacks may register and unregister
// freely, because both loops walk copies.
void RunLoop::runOnce (int maxWaitMs)
{
    // The host's own window events: nothing to do with them but read them.
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
    }

    auto now = std::chrono::steady_clock::now();
    auto wait = std::chrono::milliseconds (maxWaitMs);

    // The sleep is cut to the nearest timer. With maxWaitMs 5 and a timer due in 3 ms the wait is
    // 3; for an overdue timer the difference is negative and is raised to 0, since a negative
    // timeout would make poll block without limit.
    for (auto& timer : timers)
        wait = std::min (wait, std::max (std::chrono::milliseconds (0),
                                         std::chrono::duration_cast<std::chrono::milliseconds> (timer.due - now)));

    // The display's connection takes slot 0 so that window events end the sleep too. It shifts the
    // handlers by one: watched[i] belongs to fds[i + 1].
    std::vector<pollfd> fds { { ConnectionNumber (display), POLLIN, 0 } };
    const auto watched = handlers;

    for (auto& [handler, fd] : watched)
        fds.push_back ({ fd, POLLIN, 0 });

    ::poll (fds.data(), fds.size(), (int) wait.count());

    for (std::size_t i = 0; i < watched.size(); ++i)
    {
        // Hang-up and error count as ready as well, so a handler hears that the other end has
        // gone, for instance when a process at the end of a pipe dies.
        if ((fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;

        // An earlier callback may have taken this handler away.
        if (std::find (handlers.begin(), handlers.end(), watched[i]) != handlers.end())
            watched[i].first->onFDIsSet (watched[i].second);
    }

    // The clock is read again because the sleep and the descriptor callbacks took time, and timers
    // may have come due meanwhile.
    now = std::chrono::steady_clock::now();
    const auto dueTimers = timers;

    for (auto& timer : dueTimers)
    {
        if (timer.due > now)
            continue;

        // The entry is looked up in the live list, as an earlier callback in this pass may have
        // unregistered it.
        auto found = std::find_if (timers.begin(), timers.end(), [&] (auto& t) { return t.handler == timer.handler; });

        if (found == timers.end())
            continue;

        // The next due time is set before the call, since onTimer may change the list and leave
        // `found` dangling. It counts from now, so missed ticks are not made up: a 10 ms timer
        // that is 35 ms late fires once, then again 10 ms later.
        found->due = now + found->interval;
        timer.handler->onTimer();
    }
}

// The condition is tested before the first pass and once more after the last, so one that already
// holds succeeds even with a timeout of 0. Each pass sleeps 5 ms at most, which bounds how late a
// change is noticed while callbacks are short. `done` may itself pump the loop.
bool RunLoop::runUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        runOnce (5);
    }

    return true;
}

void RunLoop::runFor (int milliseconds)
{
    // The condition never holds, so the loop is served until the time is up; the false that comes
    // back means nothing here.
    runUntil ([] { return false; }, milliseconds);
}

//==============================================================================
tresult RunLoopObject::registerEventHandler (Linux::IEventHandler* h, Linux::FileDescriptor fd) { return loop.registerEventHandler (h, fd); }
tresult RunLoopObject::unregisterEventHandler (Linux::IEventHandler* h) { return loop.unregisterEventHandler (h); }
tresult RunLoopObject::registerTimer (Linux::ITimerHandler* h, Linux::TimerInterval ms) { return loop.registerTimer (h, ms); }
tresult RunLoopObject::unregisterTimer (Linux::ITimerHandler* h) { return loop.unregisterTimer (h); }

tresult RunLoopObject::queryInterface (const TUID iid, void** object)
{
    return answerQuery<Linux::IRunLoop> (this, iid, object);
}

//==============================================================================
Module::Module (const std::string& path)
{
    // RTLD_NOW resolves the functions the library needs at load time, so a missing one fails here
    // and not in the middle of a test. RTLD_LOCAL keeps its symbols from being used to resolve
    // those of libraries loaded later.
    library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return;
    }

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory* (*) ();
    auto entry = reinterpret_cast<EntryFunction> (dlsym (library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (library, "GetPluginFactory"));

    // The entry function has to succeed before the factory is asked for. If it is missing or
    // returns false, `factory` stays null while the library remains open for unload() to close.
    if (entry != nullptr && entry (library) && getFactory != nullptr)
        factory = getFactory();
}

Module::~Module()
{
    unload();
}

// The factory's code lives in the library, so it is released first, then the module's exit
// function runs, and only then is the library closed. Instances must be gone by now for the same
// reason. The pointers are cleared, so a second call, such as the destructor's after a test's own,
// does nothing.
void Module::unload()
{
    if (factory != nullptr)
        factory->release();

    factory = nullptr;

    if (library == nullptr)
        return;

    using ExitFunction = bool (*) ();

    if (auto exit = reinterpret_cast<ExitFunction> (dlsym (library, "ModuleExit")))
        exit();

    dlclose (library);
    library = nullptr;
}

//==============================================================================
class Host::Application final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char text[] = "Plinket Test Host";

        // The count includes the terminating zero: 17 characters and the zero make 18, well inside
        // the 128 of the buffer.
        for (std::size_t i = 0; i < sizeof (text); ++i)
            name[i] = (Vst::TChar) text[i];

        return kResultOk;
    }

    // This host makes no objects for the plug-in, so a request for a message object, for one, is
    // turned down.
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        return answerQuery<Vst::IHostApplication> (this, iid, object);
    }

    // The Host owns this object, so references are not counted and release() never deletes. The
    // constant only has to be above zero; the frame and the edit recorder do the same.
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }
};

Host::Host (RunLoopSharing sharing)
{
    // Without a display the loop stays null as well, and a caller must check getDisplay() before
    // using it.
    display = XOpenDisplay (nullptr);

    if (display != nullptr)
        loop = std::make_unique<RunLoop> (display);

    if (loop != nullptr && sharing == RunLoopSharing::oneObjectForAllViews)
        sharedRunLoopObject = std::make_unique<RunLoopObject> (*loop);

    application = std::make_unique<Application>();
}

Host::~Host()
{
    // The shared object refers to the loop and the loop to the display, so they go in that order.
    sharedRunLoopObject.reset();
    loop.reset();

    if (display != nullptr)
        XCloseDisplay (display);
}

FUnknown* Host::getContext()
{
    return application.get();
}

//==============================================================================
// The window's frame answers for the run loop with the host's shared object,
// or with one of its own, all served by the host's one loop.
class Instance::Frame final : public IPlugFrame
{
public:
    explicit Frame (Instance& i) : instance (i), ownRunLoop (i.host.getLoop()) {}

    // The plug-in asks for a new size. The host records it, resizes its window and then confirms
    // through onSize. A view other than the one this frame was made for is refused.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr || view != instance.view)
            return kInvalidArgument;

        instance.size = *newSize;
        // X raises an error for a window of zero width or height, hence the minimum of 1.
        XResizeWindow (instance.host.getDisplay(), instance.window,
                       (unsigned) std::max (1, newSize->getWidth()), (unsigned) std::max (1, newSize->getHeight()));
        XFlush (instance.host.getDisplay());
        view->onSize (newSize);
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            // With sharing, every view gets the same run loop pointer; without it, each frame
            // hands out its own. Registrations end up in the same RunLoop either way, so only the
            // object's identity differs.
            if (auto* shared = instance.host.getSharedRunLoopObject())
                return shared->queryInterface (iid, object);

            return ownRunLoop.queryInterface (iid, object);
        }

        return answerQuery<IPlugFrame> (this, iid, object);
    }

    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

private:
    Instance& instance;
    RunLoopObject ownRunLoop;
};

//==============================================================================
// The host's side of the controller's edits: what a DAW writes into its
// project and automation when the user moves a control in the plug-in's window.
class Instance::EditRecorder final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    // Only the latest value per parameter is kept. Changes the host makes through setParameter()
    // are not written here by the host itself.
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        values[id] = value;
        return kResultOk;
    }

    // Empty means never edited, which is not the same as an edit to 0.
    std::optional<double> lastValue (Vst::ParamID id) const
    {
        const auto found = values.find (id);
        return found != values.end() ? std::optional<double> (found->second) : std::nullopt;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        return answerQuery<Vst::IComponentHandler> (this, iid, object);
    }

    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

private:
    std::map<Vst::ParamID, double> values;
};

// Builds the plug-in in the order VST3 asks for: component, then its separate controller, each
// initialised before the two are connected. A failure returns early, and the later methods cope by
// testing the pointers.
Instance::Instance (Host& h, Module& module) : host (h)
{
    auto& factory = module.getFactory();

    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info;

        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            factory.createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
            break;
        }
    }

    if (component == nullptr || component->initialize (host.getContext()) != kResultOk)
        return;

    TUID controllerId;

    if (component->getControllerClassId (controllerId) != kResultOk
        || factory.createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr)
        return;

    if (controller->initialize (host.getContext()) != kResultOk)
    {
        // A controller that failed to initialise is dropped here, so the destructor does not
        // terminate it and openWindow() refuses to use it.
        controller->release();
        controller = nullptr;
        return;
    }

    edits = std::make_unique<EditRecorder>();
    controller->setComponentHandler (edits.get());
    connectParts (true);
}

// The view came from the controller, so it goes first. The parts are then disconnected while both
// are still alive, and the controller lets go of the edit recorder before it is terminated.
Instance::~Instance()
{
    closeWindow();
    connectParts (false);

    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);
        controller->terminate();
        controller->release();
    }

    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

// Tells each part about the other, or parts them again. It does nothing unless both offer a
// connection point. The queries return references of their own, which are released on every path.
void Instance::connectParts (bool connect)
{
    if (component == nullptr || controller == nullptr)
        return;

    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
    controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        if (connect)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
        else
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
    }

    if (componentPoint != nullptr)
        componentPoint->release();

    if (controllerPoint != nullptr)
        controllerPoint->release();
}

bool Instance::openWindow()
{
    if (controller == nullptr || view != nullptr)
        return false;

    view = controller->createView (Vst::ViewType::kEditor);

    if (view == nullptr)
        return false;

    // The size is read before attaching because the host's window is created with it.
    if (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue || view->getSize (&size) != kResultOk)
    {
        view->release();
        view = nullptr;
        return false;
    }

    auto* display = host.getDisplay();
    window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0,
                                  (unsigned) std::max (1, size.getWidth()), (unsigned) std::max (1, size.getHeight()),
                                  0, 0, 0x202020);
    XStoreName (display, window, "Plinket Test Host: plug-in window");
    // Events are selected before the window is mapped; the other way round, MapNotify could be
    // missed and the wait below would run its full 3 seconds.
    XSelectInput (display, window, StructureNotifyMask);
    XMapWindow (display, window);

    // The window manager frames and places the window before it maps it.
    XEvent event;
    // After 3 seconds the opening goes on regardless. The run loop is not served during this wait,
    // but the view is not attached yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);

    while (! XCheckTypedWindowEvent (display, window, MapNotify, &event) && std::chrono::steady_clock::now() < deadline)
        usleep (5000);

    frame = std::make_unique<Frame> (*this);
    // The frame is set before attached(), so the view can already reach the run loop through it
    // while it builds its window.
    view->setFrame (frame.get());

    // The window id itself is passed in the pointer argument, not the address of a variable
    // holding it.
    if (view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        closeWindow();
        return false;
    }

    return true;
}

// Undoes openWindow() and may be called with nothing open. The view is removed while its frame and
// parent window still exist, so it can unregister from the run loop and destroy its own windows.
// Destroying the parent first would take the children with it, and later requests on them would be
// X errors.
void Instance::closeWindow()
{
    if (view != nullptr)
    {
        view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
    }

    frame.reset();

    if (window != 0)
    {
        XDestroyWindow (host.getDisplay(), window);
        // Waits until the server has handled the destruction, so an error it causes shows up here
        // and not in a later step.
        XSync (host.getDisplay(), False);
        window = 0;
    }
}

// Returns false if no window is open, the view lacks the interface or it refuses the factor. The
// window is not resized here; a new size has to come from the view through the frame's
// resizeView().
bool Instance::setContentScale (float scale)
{
    if (view == nullptr)
        return false;

    IPlugViewContentScaleSupport* scaling = nullptr;

    if (view->queryInterface (IPlugViewContentScaleSupport::iid, reinterpret_cast<void**> (&scaling)) != kResultOk
        || scaling == nullptr)
        return false;

    const auto result = scaling->setContentScaleFactor (scale);
    scaling->release();
    return result == kResultTrue;
}

void Instance::resizeWindow (int width, int height)
{
    if (view == nullptr)
        return;

    ViewRect rect (0, 0, width, height);
    // The view may alter the rectangle to a size it accepts, so the window can end up different
    // from what was asked. The adjusted size is what gets stored, applied and passed to onSize().
    view->checkSizeConstraint (&rect);
    size = rect;
    XResizeWindow (host.getDisplay(), window, (unsigned) rect.getWidth(), (unsigned) rect.getHeight());
    XFlush (host.getDisplay());
    view->onSize (&rect);
}

std::optional<Vst::ParamID> Instance::findParameter (const std::string& title) const
{
    if (controller == nullptr)
        return std::nullopt;

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) != kResultOk)
            continue;

        std::string ascii;

        // Titles are UTF-16 and each unit is cut to one char, so the comparison is meant for plain
        // ASCII titles. The first parameter that matches wins.
        for (auto* c = info.title; *c != 0; ++c)
            ascii += (char) *c;

        if (ascii == title)
            return info.id;
    }

    return std::nullopt;
}

// `normalised` is on VST3's 0 to 1 scale, whatever the parameter's own range. Only the controller
// is told. An unknown title gives false, and so does a missing controller, since no id is found
// then.
bool Instance::setParameter (const std::string& title, double normalised)
{
    const auto id = findParameter (title);
    return id.has_value() && controller->setParamNormalized (*id, normalised) == kResultOk;
}

std::optional<double> Instance::lastEdit (const std::string& title) const
{
    const auto id = findParameter (title);
    // Finding an id implies a controller, and the constructor creates `edits` straight after
    // initialising one, so the pointer is set whenever it is used here.
    return id.has_value() ? edits->lastValue (*id) : std::nullopt;
}
} // namespace testhost
