# What `make install` puts where (GNU layout under CMAKE_INSTALL_PREFIX, with
# DESTDIR honoured), and the Debian package made from the same rules
# (`make package`, CPack's DEB generator).
#
#   lib/vst3/ZOLV Plinket.vst3         the VST3 bundle, its web view helper inside
#   lib/lv2/ZOLV Plinket.lv2           the LV2 bundle, likewise
#   lib/zolv-plinket/zolv-plinket      the Standalone, with the helper beside it
#   bin/zolv-plinket                   a link to it
#   bin/plinket-render                 the command-line renderer
#   share/man/man1/*.1.gz              manual pages of both programs
#   share/applications, share/icons    the Standalone's desktop entry and icons
#   share/doc/zolv-plinket/copyright   the licences of everything the binaries carry
#
# Both plug-in folders are on every Linux host's default search path.

if (NOT PLINKET_SANITIZER STREQUAL "" OR NOT TARGET Plinket_VST3)
    return()
endif()

include (GNUInstallDirs)

set (PLINKET_PACKAGE_NAME zolv-plinket)
set (plinket_artefacts "${CMAKE_BINARY_DIR}/Plinket_artefacts/${CMAKE_BUILD_TYPE}")
set (plinket_packaging "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
set (plinket_docdir "${CMAKE_INSTALL_DATADIR}/doc/${PLINKET_PACKAGE_NAME}")

# Hosts look in lib/vst3 and lib/lv2 themselves, never in a multiarch folder.
install (DIRECTORY "${plinket_artefacts}/VST3/ZOLV Plinket.vst3"
    DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install (DIRECTORY "${plinket_artefacts}/LV2/ZOLV Plinket.lv2"
    DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)

# The Standalone looks for its helper beside its real file.
install (PROGRAMS "${plinket_artefacts}/Standalone/ZOLV Plinket"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/${PLINKET_PACKAGE_NAME}" RENAME zolv-plinket)
install (PROGRAMS "$<TARGET_FILE:plinket-webview-helper>"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/${PLINKET_PACKAGE_NAME}")
file (MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/install")
file (CREATE_LINK "../${CMAKE_INSTALL_LIBDIR}/${PLINKET_PACKAGE_NAME}/zolv-plinket"
    "${CMAKE_BINARY_DIR}/install/zolv-plinket" SYMBOLIC)
install (FILES "${CMAKE_BINARY_DIR}/install/zolv-plinket" DESTINATION "${CMAKE_INSTALL_BINDIR}")

install (TARGETS plinket-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# A stripping install (the package, `cmake --install --strip`) strips what is
# copied as files and folders too, not only the targets.
install (CODE "set (PLINKET_STRIP \"${CMAKE_STRIP}\")")
install (CODE [[
    if (CMAKE_INSTALL_DO_STRIP)
        file (GLOB_RECURSE plinket_binaries
            "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/vst3/ZOLV Plinket.vst3/*.so"
            "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/vst3/ZOLV Plinket.vst3/*plinket-webview-helper"
            "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/lv2/ZOLV Plinket.lv2/*.so"
            "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/lv2/ZOLV Plinket.lv2/*plinket-webview-helper"
            "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/zolv-plinket/*")
        foreach (binary IN LISTS plinket_binaries)
            execute_process (COMMAND "${PLINKET_STRIP}" --strip-unneeded "${binary}")
        endforeach()
    endif()
]])

# Manual pages and the changelog compressed as Debian wants them.
find_program (PLINKET_GZIP gzip REQUIRED)
set (plinket_compressed "")
foreach (source IN ITEMS man/plinket-render.1 man/zolv-plinket.1 changelog)
    get_filename_component (name "${source}" NAME)
    set (output "${CMAKE_BINARY_DIR}/install/${name}.gz")
    add_custom_command (OUTPUT "${output}"
        COMMAND "${PLINKET_GZIP}" -9 -n -c "${plinket_packaging}/${source}" > "${output}"
        DEPENDS "${plinket_packaging}/${source}"
        VERBATIM)
    list (APPEND plinket_compressed "${output}")
endforeach()
add_custom_target (plinket_install_files ALL DEPENDS ${plinket_compressed})

install (FILES "${CMAKE_BINARY_DIR}/install/plinket-render.1.gz" "${CMAKE_BINARY_DIR}/install/zolv-plinket.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install (FILES "${plinket_packaging}/zolv-plinket.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach (size IN ITEMS 48 128 256)
    install (FILES "${plinket_packaging}/icons/zolv-plinket-${size}.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME zolv-plinket.png)
endforeach()
install (FILES "${plinket_packaging}/copyright" "${CMAKE_BINARY_DIR}/install/changelog.gz"
    DESTINATION "${plinket_docdir}")

# The Debian package: the same tree under /usr.
set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME "${PLINKET_PACKAGE_NAME}")
set (CPACK_PACKAGE_VENDOR "ZOLV Records")
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set (CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}")
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_MAINTAINER "ZOLV Records <plugins@zolvrecords.com>")
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zolvrecords.com/plugins/plinket")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "lead-in maker for vocals (VST3 and LV2 plug-in)")
set (CPACK_PACKAGE_DESCRIPTION
"ZOLV Plinket turns one short sung or spoken phrase into a lead-in: a
rhythmic run of copies of one selected word (Straight, Roll or Syncopated),
rendered to a 24-bit WAV that is dragged from the plug-in window into the
host, just before the phrase.
.
This package holds the VST3 and LV2 plug-ins, the program zolv-plinket and
the command-line renderer plinket-render.")
# Depends is computed from what the binaries link (the web view helper brings
# libwebkit2gtk-4.1-0), never written by hand.
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set (CPACK_STRIP_FILES ON)
include (CPack)

if (PLINKET_TESTS)
    # The install tree and the uninstall step; the manual page against --help.
    add_test (NAME plinket_install_tree
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/install/check-install.sh" "${CMAKE_BINARY_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    # Runs alone: it stages an install of this build folder and owns its manifest.
    set_tests_properties (plinket_install_tree PROPERTIES RUN_SERIAL TRUE)
    add_test (NAME plinket_manual_page
        COMMAND python3 "${CMAKE_CURRENT_SOURCE_DIR}/tests/install/check-manual.py"
                $<TARGET_FILE:plinket-render> "${plinket_packaging}/man/plinket-render.1")
endif()
