# The pictures of the user guide, taken from the real plug-in window on a
# virtual display (tools/guide-pictures.sh, make guide-pictures).

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET plinket_plugin_tests)
    plinket_add_window_program (plinket_guide_pictures tools/GuidePictures.cpp)
endif()

# The guide and its pictures agree: no picture missing, none left over.
if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "")
    add_test (NAME guide_pictures_shown COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tools/guide-pictures.sh" --check)
endif()
