/*
 * Plays the host's side of an LV2 UI over X11. UiHost owns the display connection and pumps its
 * events, while Lv2Ui loads the UI binary that lilv finds, picks the descriptor by URI and
 * instantiates it into a given window. The caller joins the two by passing Lv2Ui::idle as the
 * loop's callback, so the UI gets its time on the thread running the loop. The UI holds the
 * plug-in's raw instance handle, so close it before that instance is freed.
 */
#include "Lv2UiHost.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace plinket::lv2test
{
//==============================================================================
UiHost::UiHost()
    : connection (XOpenDisplay (nullptr))
{
}

UiHost::~UiHost()
{
    if (connection != nullptr)
        XCloseDisplay (connection);
}

::Window UiHost::createWindow (int width, int height)
{
    const auto screen = DefaultScreen (connection);
    const auto window = XCreateSimpleWindow (connection, RootWindow (connection, screen), 40, 40,
                                             (unsigned) width, (unsigned) height, 0,
                                             BlackPixel (connection, screen), BlackPixel (connection, screen));
    XStoreName (connection, window, "LV2 test host");
    XSelectInput (connection, window, StructureNotifyMask | ExposureMask);
    XMapWindow (connection, window);
    // The round trip makes the window exist on the server before its id is handed out: a UI naming
    // it from another connection has no ordering with this one.
    XSync (connection, False);
    return window;
}

void UiHost::destroyWindow (::Window window)
{
    XDestroyWindow (connection, window);
    XSync (connection, False);
}

void UiHost::runOnce (const std::function<void()>& idle)
{
    // Events are read and dropped; draining the queue first lets the poll below wait for new ones.
    while (XPending (connection) > 0)
    {
        XEvent event;
        XNextEvent (connection, &event);
    }

    if (idle)
        idle();

    // Waits at most 33 ms, less if an X event arrives, so idle can run more often than the timeout
    // suggests.
    pollfd fd { ConnectionNumber (connection), POLLIN, 0 };
    ::poll (&fd, 1, 33);
}

bool UiHost::runUntil (const std::function<bool()>& done, int timeoutMs, const std::function<void()>& idle)
{
    // The deadline is checked only between turns: with 100 ms, a turn begun at 99 ms may end near
    // 132 ms. A timeout of zero skips the loop and just asks done once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (std::chrono::steady_clock::now() < end)
    {
        runOnce (idle);

        if (done())
            return true;
    }

    return done();
}

//==============================================================================
Lv2Ui::Lv2Ui (Lv2World& world, Lv2Instance& plugin, ::Window parent)
{
    const auto* lilvPlugin = world.plugin (PLINKET_LV2_URI);
    auto* uis = lilv_plugin_get_uis (lilvPlugin);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));

    auto* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    auto* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
    // The paths and the URI are copies by now, so the collection that owns the nodes can go.
    lilv_uis_free (uis);

    library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);

    if (library != nullptr)
    {
        using Entry = const LV2UI_Descriptor* (*) (uint32_t);

        // A null descriptor ends the list; without a match it stays null and nothing is
        // instantiated.
        if (auto entry = reinterpret_cast<Entry> (dlsym (library, "lv2ui_descriptor")))
            for (uint32_t i = 0; (descriptor = entry (i)) != nullptr; ++i)
                if (uiUri == descriptor->URI)
                    break;
    }

    // The UI keeps this object's address and may ask for a size during instantiate, so this is set
    // up first and the object must stay where it is.
    resize.handle = this;
    resize.ui_resize = [] (LV2UI_Feature_Handle self, int w, int h)
    {
        static_cast<Lv2Ui*> (self)->width = w;
        static_cast<Lv2Ui*> (self)->height = h;
        return 0;
    };

    featureStore = {
        { LV2_URID__map, &world.urids.mapFeature },
        { LV2_URID__unmap, &world.urids.unmapFeature },
        { LV2_UI__parent, reinterpret_cast<void*> (parent) },
        { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (plugin.instance) },
        { LV2_UI__resize, &resize },
        { LV2_UI__idleInterface, nullptr },
    };

    // Pointers are taken only once the store is full, since growing it would move the features.
    for (auto& feature : featureStore)
        features.push_back (&feature);

    features.push_back (nullptr);

    if (descriptor != nullptr)
    {
        // The empty write function drops the UI's port writes.
        handle = descriptor->instantiate (descriptor, PLINKET_LV2_URI, bundle,
                                          [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                          this, &widget, features.data());

        if (handle != nullptr && descriptor->extension_data != nullptr)
            idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    }

    lilv_free (binary);
    lilv_free (bundle);
}

Lv2Ui::~Lv2Ui()
{
    // Cleanup runs code in the library, so it comes before dlclose.
    close();

    // The plug-in's own dlopen by lilv keeps the library loaded.
    if (library != nullptr)
        dlclose (library);
}

void Lv2Ui::idle()
{
    if (handle != nullptr && idleInterface != nullptr)
        idleInterface->idle (handle);
}

void Lv2Ui::close()
{
    // The handle is cleared before cleanup runs, so a second close, or the destructor after close,
    // does nothing.
    if (handle != nullptr)
        descriptor->cleanup (std::exchange (handle, nullptr));
}

} // namespace plinket::lv2test
