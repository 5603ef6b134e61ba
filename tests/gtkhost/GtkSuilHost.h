#pragma once

// A GTK 3 LV2 host built the way jalv.gtk3 is: a top-level window holding a
// menu bar and, below it, the plug-in's X11 UI wrapped for GTK by suil (a
// GtkSocket in this process embedding a GtkPlug whose window is the UI's
// parent). The plug-in instance runs through lilv on the same thread.

#include "Lv2Host.h"

#include <gtk/gtk.h>
#include <suil/suil.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace plinket::gtkhost
{

/** What a test needs to place the pointer: the UI's area on screen. */
struct ScreenArea
{
    int x = 0, y = 0, width = 0, height = 0;
};

class GtkSuilHost
{
public:
    /** Loads the bundle, instantiates the plug-in and opens its UI in a new
        window; valid() tells whether every step worked. */
    explicit GtkSuilHost (const std::string& bundle);
    ~GtkSuilHost();

    bool valid() const { return uiInstance != nullptr; }

    /** Runs GTK's loop and, every 20 ms, one block of the plug-in, until
        `done` or the timeout; true if `done` came. */
    bool runUntil (const std::function<bool()>& done, int timeoutMs);

    /** Where the UI's widget is on screen, in device pixels. */
    ScreenArea uiArea() const;

    /** True while the X keyboard focus is on a window inside the UI's
        widget (the plug-in's own windows), not on one of the host's. */
    bool keyboardFocusIsInUi() const;

    /** The X window of the host's top level. */
    unsigned long toplevelWindow() const;

    /** The plug-in's own X window, the one suil forwards the host's keys to
        (the child of the GtkPlug suil made its parent); 0 if there is none. */
    unsigned long pluginWindow() const;

    /** Frees the UI at once, as jalv does when its window closes, without
        running GTK's loop. */
    void closeUi();

    /** The last value the plug-in reported for a parameter id, if any. */
    std::optional<float> parameter (const std::string& id) const;

private:
    void runBlock();

    lv2test::Lv2World world;
    std::unique_ptr<lv2test::Lv2Instance> instance;
    std::map<std::string, float> reported;
    std::vector<std::vector<float>> silence;

    GtkWidget* window = nullptr;
    GtkWidget* uiWidget = nullptr;
    SuilHost* suilHost = nullptr;
    SuilInstance* uiInstance = nullptr;
    LV2_Feature instanceAccess {}, map {}, unmap {};
};

} // namespace plinket::gtkhost
