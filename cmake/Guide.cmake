# The pictures of the user guide, taken from the real plug-in window on a
# virtual display (tools/guide-pictures.sh, make guide-pictures).

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET plinket_plugin_tests)
    add_executable (plinket_guide_pictures
        tools/GuidePictures.cpp
        tests/drag/PluginSession.h
        tests/drag/PluginSession.cpp)
    target_include_directories (plinket_guide_pictures PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_guide_pictures PRIVATE Plinket plinket_desktop_driver)
    plinket_bundle_webview_helper (plinket_guide_pictures)
endif()

# The guide and its pictures agree: no picture missing, none left over.
if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "")
    add_test (NAME guide_pictures_shown COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tools/guide-pictures.sh" --check)
endif()
