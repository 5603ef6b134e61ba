/*
 * Runs the plug-in and its X11 UI inside a GTK 3 window, using lilv to find them and suil to wrap
 * the UI in a GTK widget. The constructor builds this step by step and stops early when a part is
 * missing, so the other methods check for null before using the widgets. runUntil drives
 * everything on the calling thread: it handles GTK events, runs audio blocks and polls a
 * condition. Parameter values flow from the plug-in through runBlock into a map that parameter
 * reads. The UI holds the plug-in's instance handle and therefore has to be freed before the
 * instance.
 */
#include "GtkSuilHost.h"

#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <chrono>

namespace plinket::gtkhost
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // Returns the last X11 UI in the collection, or null. The result belongs to the collection, so
    // uis must not be freed while it is in use.
    const LilvUI* x11Ui (const LilvUIs* uis, LilvWorld* world)
    {
        auto* x11 = lilv_new_uri (world, LV2_UI__X11UI);
        const LilvUI* found = nullptr;

        LILV_FOREACH (uis, i, uis)
        if (lilv_ui_is_a (lilv_uis_get (uis, i), x11))
            found = lilv_uis_get (uis, i);

        lilv_node_free (x11);
        return found;
    }

    // Parameters are LV2 properties named after the plug-in, dots made underscores.
    std::string parameterUri (const std::string& id)
    {
        auto name = id;
        std::replace (name.begin(), name.end(), '.', '_');
        return std::string (PLINKET_LV2_URI) + ":" + name;
    }
} // namespace

GtkSuilHost::GtkSuilHost (const std::string& bundle)
    : world (bundle)
{
    const auto* plugin = world.plugin (PLINKET_LV2_URI);

    if (plugin == nullptr)
        return;

    instance = std::make_unique<lv2test::Lv2Instance> (world, plugin, sampleRate, blockSize);

    if (! instance->valid())
        return;

    // One block of zeros for each audio input, reused for every run.
    silence.assign ((size_t) instance->numInputs, std::vector<float> (blockSize, 0.0f));

    auto* uis = lilv_plugin_get_uis (plugin);
    const auto* ui = x11Ui (uis, world.world);

    // suil returns 0 when it cannot embed an X11 UI in a GTK 3 host. No window is made then.
    if (ui != nullptr && suil_ui_supported (LV2_UI__Gtk3UI, LV2_UI__X11UI) > 0)
    {
        // Both paths are allocated by lilv and are released with lilv_free once the UI has been
        // created.
        auto* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        auto* uiBundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);

        // The feature structs are members, so they stay valid after the constructor returns. The
        // array that points to them is local and ends with null, as LV2 requires.
        map = { LV2_URID__map, &world.urids.mapFeature };
        unmap = { LV2_URID__unmap, &world.urids.unmapFeature };
        instanceAccess = { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance->instance) };
        const LV2_Feature* features[] = { &map, &unmap, &instanceAccess, nullptr };

        // Port writes from the UI are dropped. Parameter changes are seen through what the plug-in
        // itself reports in runBlock.
        suilHost = suil_host_new ([] (SuilController, uint32_t, uint32_t, uint32_t, const void*) {},
            nullptr, nullptr, nullptr);

        // As jalv.gtk3 lays it out: the menu bar above the UI, in one box.
        window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title (GTK_WINDOW (window), "GTK 3 test host");
        auto* box = gtk_box_new (GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add (GTK_CONTAINER (window), box);

        // The menu bar pushes the UI down, so the UI's origin is not the window's; uiArea accounts
        // for that.
        auto* menuBar = gtk_menu_bar_new();
        gtk_menu_shell_append (GTK_MENU_SHELL (menuBar), gtk_menu_item_new_with_mnemonic ("_File"));
        gtk_box_pack_start (GTK_BOX (box), menuBar, FALSE, FALSE, 0);

        // Returns null on failure. The window then stays hidden, and the destructor still removes
        // it.
        uiInstance = suil_instance_new (suilHost, this, LV2_UI__Gtk3UI, PLINKET_LV2_URI,
            lilv_node_as_uri (lilv_ui_get_uri (ui)), LV2_UI__X11UI,
            uiBundle, binary, features);

        if (uiInstance != nullptr)
        {
            uiWidget = static_cast<GtkWidget*> (suil_instance_get_widget (uiInstance));
            gtk_box_pack_start (GTK_BOX (box), uiWidget, TRUE, TRUE, 0);
            gtk_window_set_resizable (GTK_WINDOW (window), FALSE);
            gtk_widget_show_all (box);
            gtk_widget_grab_focus (uiWidget);
            gtk_window_present (GTK_WINDOW (window));
        }

        lilv_free (binary);
        lilv_free (uiBundle);
    }

    lilv_uis_free (uis);
}

// Tears down from the outside in: UI, window, suil host, and the plug-in last. The null checks
// cover a constructor that stopped early and a UI already freed by closeUi.
GtkSuilHost::~GtkSuilHost()
{
    // Closing the window frees the UI first, as jalv does when it quits.
    if (uiInstance != nullptr)
        suil_instance_free (uiInstance);

    if (window != nullptr)
        gtk_widget_destroy (window);

    if (suilHost != nullptr)
        suil_host_free (suilHost);

    // Handles the events the teardown queued while the plug-in instance still exists.
    while (gtk_events_pending())
        gtk_main_iteration_do (FALSE);

    instance.reset();
}

// Needs a loaded instance, which runUntil checks for. The map keeps the latest value for each URI,
// so a parameter reported once stays readable afterwards.
void GtkSuilHost::runBlock()
{
    instance->run (silence);

    for (const auto& [uri, value] : instance->reportedParameters())
        reported[uri] = value;
}

// Returns true as soon as done does. A condition that stays false turns this into a plain wait
// that keeps GTK and the plug-in running.
bool GtkSuilHost::runUntil (const std::function<bool()>& done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);
    auto nextBlock = Clock::now();

    while (Clock::now() < end)
    {
        while (gtk_events_pending())
            gtk_main_iteration_do (FALSE);

        if (instance != nullptr && Clock::now() >= nextBlock)
        {
            runBlock();
            // Counted from now rather than from the planned time, so a slow round is not followed
            // by a burst of blocks. A block holds 512 / 48000 = 10.7 ms of audio, so the plug-in
            // runs slower than real time.
            nextBlock = Clock::now() + std::chrono::milliseconds (20);
        }

        if (done())
            return true;

        g_usleep (2000);
    }

    // Asks once more after the deadline, so a condition met during the last sleep still counts.
    return done();
}

// Gives the UI's rectangle on the screen in device pixels. It is all zeros until the widget has a
// window, so callers can test for a width above 0.
ScreenArea GtkSuilHost::uiArea() const
{
    if (uiWidget == nullptr || gtk_widget_get_window (uiWidget) == nullptr)
        return {};

    GtkAllocation allocation;
    gtk_widget_get_allocation (uiWidget, &allocation);

    int x = 0, y = 0;
    gdk_window_get_origin (gtk_widget_get_window (uiWidget), &x, &y);

    // GTK's units are logical pixels; the pointer moves in device pixels.
    const auto scale = gtk_widget_get_scale_factor (uiWidget);

    // A widget without its own window draws in its parent's, so the origin found above is the
    // parent's and the widget's offset has to be added.
    if (! gtk_widget_get_has_window (uiWidget))
    {
        x += allocation.x;
        y += allocation.y;
    }

    return { x * scale, y * scale, allocation.width * scale, allocation.height * scale };
}

// Goes from the socket to the plug inside it and returns the plug's first X child, which is the
// plug-in's own window. Returns 0 when any link of that chain is missing.
unsigned long GtkSuilHost::pluginWindow() const
{
    if (uiWidget == nullptr || ! GTK_IS_SOCKET (uiWidget))
        return 0;

    auto* plug = gtk_socket_get_plug_window (GTK_SOCKET (uiWidget));

    if (plug == nullptr)
        return 0;

    auto* display = GDK_WINDOW_XDISPLAY (plug);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, GDK_WINDOW_XID (plug), &root, &parent, &children, &count) == 0)
        return 0;

    const auto found = count > 0 ? children[0] : 0;

    // Xlib allocates the list of children, so it is freed here, after the first entry has been
    // copied out.
    if (children != nullptr)
        XFree (children);

    return found;
}

void GtkSuilHost::closeUi()
{
    if (uiInstance != nullptr)
        suil_instance_free (uiInstance);

    // Keeps the destructor from freeing the UI a second time.
    uiInstance = nullptr;
}

bool GtkSuilHost::keyboardFocusIsInUi() const
{
    if (uiWidget == nullptr || gtk_widget_get_window (uiWidget) == nullptr)
        return false;

    auto* gdkDisplay = gtk_widget_get_display (uiWidget);
    auto* display = GDK_DISPLAY_XDISPLAY (gdkDisplay);
    const auto ui = GDK_WINDOW_XID (gtk_widget_get_window (uiWidget));

    ::Window focus = 0;
    int revertTo = 0;
    // Besides a real window this can yield None (0) or PointerRoot, neither of which has a parent
    // to follow.
    XGetInputFocus (display, &focus, &revertTo);

    // The plug-in's windows may go at any moment: their errors are trapped,
    // as a GTK host traps them.
    gdk_x11_display_error_trap_push (gdkDisplay);
    bool inside = false;

    // Climbs from the focused window towards the root until a parent is the UI's window. Focus on
    // the UI's own window does not count, since only windows below it belong to the embedded side.
    for (auto window = focus; window != 0 && window != PointerRoot && ! inside;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        // Fails when the window has gone in the meantime, and the answer is then false.
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            break;

        if (children != nullptr)
            XFree (children);

        inside = parent == ui;
        window = parent == root ? 0 : parent;
    }

    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);
    return inside;
}

// Returns 0 until the window is realized, as GTK creates the X window only then.
unsigned long GtkSuilHost::toplevelWindow() const
{
    return window != nullptr && gtk_widget_get_window (window) != nullptr
        ? GDK_WINDOW_XID (gtk_widget_get_window (window))
        : 0ul;
}

// Empty until the plug-in has reported this parameter during a runUntil, so a missing value can be
// told from a value of 0.
std::optional<float> GtkSuilHost::parameter (const std::string& id) const
{
    const auto found = reported.find (parameterUri (id));
    return found != reported.end() ? std::optional<float> (found->second) : std::nullopt;
}

} // namespace plinket::gtkhost
