// A stand-in for the other side of a drag in the drag tests, with two roles.
//
//   drop-target target RECORD X Y WIDTH HEIGHT
//     A top-level GTK window at X, Y that accepts XDND drops of text/uri-list,
//     the way a host's arrangement view does. For every drop it appends to
//     RECORD the protocol's steps (motion, leave, drop), the action the source
//     asks for, the raw list and each URI with the local
//     path GLib decodes from it (empty when the URI is malformed).
//
//   drop-target plug RECORD
//     A GtkPlug that fills whatever embeds it and takes every click, the way
//     the web view does. It writes its window id to RECORD, then a line for
//     every button press it receives.
//
// RECORD gets "ready" once the window is on screen. Every line is flushed at
// once, since the tests read the file while this process runs.

#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
FILE* record = nullptr;

void writeLine (const std::string& key, const std::string& value)
{
    std::fprintf (record, "%s\t%s\n", key.c_str(), value.c_str());
    std::fflush (record);
}

std::string actionNames (GdkDragAction actions)
{
    std::string names;
    const std::pair<GdkDragAction, const char*> known[] = {
        { GDK_ACTION_COPY, "copy" }, { GDK_ACTION_MOVE, "move" }, { GDK_ACTION_LINK, "link" },
        { GDK_ACTION_PRIVATE, "private" }, { GDK_ACTION_ASK, "ask" }
    };

    for (const auto& [action, name] : known)
        if ((actions & action) != 0)
            names += names.empty() ? name : std::string (" ") + name;

    return names;
}

void dataReceived (GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint, guint time, gpointer)
{
    // The action the source asks for; without an action list from the source,
    // GDK reports every action as possible, so that list says nothing.
    writeLine ("action", actionNames (gdk_drag_context_get_suggested_action (context)));

    const auto* raw = gtk_selection_data_get_data (data);
    const auto length = gtk_selection_data_get_length (data);
    std::string text = (raw != nullptr && length > 0) ? std::string ((const char*) raw, (size_t) length) : std::string();

    for (auto& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';

    writeLine ("list", text);

    if (auto** uris = gtk_selection_data_get_uris (data))
    {
        for (auto** uri = uris; *uri != nullptr; ++uri)
        {
            writeLine ("uri", *uri);
            auto* path = g_filename_from_uri (*uri, nullptr, nullptr);
            writeLine ("path", path != nullptr ? path : "");
            g_free (path);
        }

        g_strfreev (uris);
    }

    gtk_drag_finish (context, TRUE, FALSE, time);
    writeLine ("dropped", "");
}

// The protocol's steps, for a failure message that says where a drag stopped.
gboolean dragMotion (GtkWidget*, GdkDragContext* context, int x, int y, guint, gpointer)
{
    writeLine ("motion", std::to_string (x) + " " + std::to_string (y) + " " + actionNames (gdk_drag_context_get_suggested_action (context)));
    return FALSE;
}

void dragLeft (GtkWidget*, GdkDragContext*, guint, gpointer) { writeLine ("leave", ""); }

gboolean dropped (GtkWidget*, GdkDragContext*, int, int, guint, gpointer)
{
    writeLine ("drop", "");
    return FALSE;
}

gboolean pressed (GtkWidget*, GdkEventButton* event, gpointer)
{
    if (event->type == GDK_BUTTON_PRESS)
        writeLine ("press", std::to_string ((int) event->x) + " " + std::to_string ((int) event->y));

    return TRUE;
}

gboolean mapped (GtkWidget*, GdkEvent*, gpointer)
{
    writeLine ("ready", "");
    return FALSE;
}

GtkWidget* makeTarget (int x, int y, int width, int height)
{
    auto* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title (GTK_WINDOW (window), "Drop target");
    gtk_window_set_default_size (GTK_WINDOW (window), width, height);
    gtk_window_move (GTK_WINDOW (window), x, y);

    static GtkTargetEntry uriList = { (gchar*) "text/uri-list", 0, 0 };
    gtk_drag_dest_set (window, GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
    g_signal_connect (window, "drag-data-received", G_CALLBACK (dataReceived), nullptr);
    g_signal_connect (window, "drag-motion", G_CALLBACK (dragMotion), nullptr);
    g_signal_connect (window, "drag-leave", G_CALLBACK (dragLeft), nullptr);
    g_signal_connect (window, "drag-drop", G_CALLBACK (dropped), nullptr);
    return window;
}

GtkWidget* makePlug()
{
    auto* plug = gtk_plug_new (0);
    auto* area = gtk_event_box_new();
    gtk_widget_add_events (area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect (area, "button-press-event", G_CALLBACK (pressed), nullptr);
    gtk_container_add (GTK_CONTAINER (plug), area);
    writeLine ("plug", std::to_string ((unsigned long) gtk_plug_get_id (GTK_PLUG (plug))));
    return plug;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string role = argc > 2 ? argv[1] : "";

    if (! ((role == "target" && argc == 7) || (role == "plug" && argc == 3)))
    {
        std::fprintf (stderr, "usage: %s target RECORD X Y WIDTH HEIGHT | plug RECORD\n", argv[0]);
        return 2;
    }

    record = std::fopen (argv[2], "a");

    if (record == nullptr)
        return 1;

    gdk_set_allowed_backends ("x11");
    gtk_init (nullptr, nullptr);

    auto* window = role == "target" ? makeTarget (std::atoi (argv[3]), std::atoi (argv[4]), std::atoi (argv[5]), std::atoi (argv[6]))
                                    : makePlug();

    g_signal_connect (window, "map-event", G_CALLBACK (mapped), nullptr);
    g_signal_connect (window, "destroy", G_CALLBACK (gtk_main_quit), nullptr);
    gtk_widget_show_all (window);
    gtk_main();
    return 0;
}
