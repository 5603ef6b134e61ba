#pragma once

// The X11 side of the lilv test host: a window of the host's own on the
// host's X connection, and the plug-in's UI opened in it the way LV2 hosts
// open it (ui:parent, instance-access, the idle interface called from the
// host's GUI loop, cleanup).

#include "Lv2Host.h"

#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>

namespace plinket::lv2test
{

/** The host's GUI: its display connection and one top-level window per UI. */
class UiHost
{
public:
    UiHost();
    ~UiHost();

    Display* display() const { return connection; }

    ::Window createWindow (int width, int height);
    void destroyWindow (::Window window);

    /** One turn of the host's GUI loop: its own X events, then `idle`. */
    void runOnce (const std::function<void()>& idle);

    /** Runs the loop (with `idle` 30 times a second) until `done` or the timeout. */
    bool runUntil (const std::function<bool()>& done, int timeoutMs, const std::function<void()>& idle = {});

private:
    Display* connection = nullptr;
};

/** The plug-in's UI in a window of the host's. */
class Lv2Ui
{
public:
    Lv2Ui (Lv2World& world, Lv2Instance& plugin, ::Window parent);
    ~Lv2Ui(); // cleanup, as a host closes the UI

    bool valid() const { return handle != nullptr; }

    void idle();
    void close();

    int width = 0, height = 0; // as the UI asked through ui:resize

private:
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    LV2UI_Widget widget = nullptr;
    LV2UI_Resize resize {};
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;
};

} // namespace plinket::lv2test
