# The plug-in window: PlinketEditor and its bridge to the page, compiled into
# the plug-in's shared code together with the page archive and the web view.

set (PLINKET_EDITOR_SOURCES
    editor/Editor.h
    editor/Editor.cpp
    editor/EditorCommands.cpp
    editor/EditorDrag.cpp
    editor/EditorExport.cpp
    editor/EditorLoad.cpp
    editor/EditorPreview.cpp
    editor/EditorState.cpp
    editor/EditorTick.cpp)
list (TRANSFORM PLINKET_EDITOR_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")

if (TARGET Plinket)
    target_sources (Plinket PRIVATE ${PLINKET_EDITOR_SOURCES})
    target_link_libraries (Plinket PRIVATE PlinketWebData plinket_webview)

    foreach (format IN ITEMS VST3 Standalone)
        if (TARGET Plinket_${format})
            plinket_bundle_webview_helper (Plinket_${format})
        endif()
    endforeach()
endif()
