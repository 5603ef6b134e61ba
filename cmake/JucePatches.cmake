# Debian's JUCE 7.0.5, with the project's fixes to it.
#
# Every fix is one patch in patches/juce/ (applied in the order of
# patches/juce/series). They are applied at configure time to a copy of the
# modules in the build tree, never to /usr/share/juce, and every JUCE module
# target is pointed at that copy, so each binary compiles the patched sources.
# A patch that no longer applies stops the configure step with its name.
#
# The module folders are also handed on as system include directories: the
# build shows warnings from the project's own code only.

set (PLINKET_JUCE_PATCH_DIR "${CMAKE_CURRENT_SOURCE_DIR}/patches/juce")
set (PLINKET_JUCE_COPY "${CMAKE_BINARY_DIR}/juce/modules")

function (plinket_juce_patch_list out_var)
    set (patches "")
    if (EXISTS "${PLINKET_JUCE_PATCH_DIR}/series")
        file (STRINGS "${PLINKET_JUCE_PATCH_DIR}/series" lines)
        foreach (line IN LISTS lines)
            string (STRIP "${line}" line)
            if (line STREQUAL "" OR line MATCHES "^#")
                continue()
            endif()
            if (NOT EXISTS "${PLINKET_JUCE_PATCH_DIR}/${line}")
                message (FATAL_ERROR "patches/juce/series names ${line}, which does not exist")
            endif()
            list (APPEND patches "${PLINKET_JUCE_PATCH_DIR}/${line}")
        endforeach()
    endif()
    set (${out_var} "${patches}" PARENT_SCOPE)
endfunction()

# Copies the modules and applies the patches, unless the copy already holds
# exactly these patches on exactly this JUCE.
function (plinket_prepare_patched_juce original)
    plinket_juce_patch_list (patches)

    set (fingerprint "${original}")
    foreach (patch IN LISTS patches)
        file (SHA256 "${patch}" hash)
        string (APPEND fingerprint "\n${patch} ${hash}")
    endforeach()

    set (stamp "${CMAKE_BINARY_DIR}/juce/patched.stamp")
    set (touched_list "${CMAKE_BINARY_DIR}/juce-patched-files.txt")
    if (EXISTS "${stamp}")
        file (READ "${stamp}" previous)
        if (previous STREQUAL fingerprint)
            return()
        endif()
    endif()

    # The copy keeps JUCE's file dates, so a file that a removed or changed
    # patch had touched would look older than its objects: every file patched
    # before or now gets a new date, and what includes it compiles again.
    set (touched "")
    if (EXISTS "${touched_list}")
        file (STRINGS "${touched_list}" touched)
    endif()
    foreach (patch IN LISTS patches)
        file (STRINGS "${patch}" targets REGEX "^\\+\\+\\+ ")
        foreach (line IN LISTS targets)
            string (REGEX REPLACE "^\\+\\+\\+ [^/]*/([^\t\r]*).*$" "\\1" path "${line}")
            list (APPEND touched "${path}")
        endforeach()
    endforeach()
    list (REMOVE_DUPLICATES touched)

    find_program (PLINKET_PATCH_PROGRAM patch REQUIRED)
    file (REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce")
    file (MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/juce")
    file (COPY "${original}/" DESTINATION "${PLINKET_JUCE_COPY}")

    foreach (patch IN LISTS patches)
        get_filename_component (name "${patch}" NAME)
        execute_process (
            COMMAND "${PLINKET_PATCH_PROGRAM}" -p1 --forward --batch --silent -i "${patch}"
            WORKING_DIRECTORY "${PLINKET_JUCE_COPY}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if (NOT result EQUAL 0)
            file (REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce")
            message (FATAL_ERROR
                "The JUCE patch patches/juce/${name} does not apply to ${original}.\n"
                "It was written for Debian's JUCE 7.0.5; update or drop it.\n${output}")
        endif()
        message (STATUS "JUCE patched: ${name}")
    endforeach()

    foreach (path IN LISTS touched)
        if (EXISTS "${PLINKET_JUCE_COPY}/${path}")
            file (TOUCH "${PLINKET_JUCE_COPY}/${path}")
        endif()
    endforeach()
    list (JOIN touched "\n" touched_text)
    file (WRITE "${touched_list}" "${touched_text}\n")
    file (WRITE "${stamp}" "${fingerprint}")
endfunction()

# Points every path a JUCE target holds from the original modules at the copy.
function (plinket_redirect_juce_target target original)
    get_target_property (real "${target}" ALIASED_TARGET)
    if (real)
        return()
    endif()

    foreach (property IN ITEMS INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_LINK_DIRECTORIES
                               INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS INTERFACE_JUCE_MODULE_PATH)
        get_target_property (value "${target}" ${property})
        if (value)
            string (REPLACE "${original}" "${PLINKET_JUCE_COPY}" value "${value}")
            set_target_properties ("${target}" PROPERTIES ${property} "${value}")
        endif()
    endforeach()

    get_target_property (includes "${target}" INTERFACE_INCLUDE_DIRECTORIES)
    if (includes)
        set_target_properties ("${target}" PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${includes}")
    endif()

    # A module's own source files are compiled by the target that links it;
    # as sources of ours they would not count as system code.
    get_target_property (sources "${target}" INTERFACE_SOURCES)
    if (sources)
        set_source_files_properties (${sources} DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTIES COMPILE_OPTIONS "-w")
    endif()
endfunction()

function (plinket_use_patched_juce)
    set (original "${JUCE_MODULES_DIR}")
    plinket_prepare_patched_juce ("${original}")

    get_property (modules GLOBAL PROPERTY _juce_module_names)
    set (targets ${modules} juce_vst3_headers juce_lilv_headers juce_ara_headers juce_audio_plugin_client_utils)
    foreach (kind IN ITEMS VST3 LV2 Standalone Unity AU AUv3 AAX VST)
        list (APPEND targets juce_audio_plugin_client_${kind})
    endforeach()

    foreach (target IN LISTS targets)
        if (TARGET "${target}")
            plinket_redirect_juce_target ("${target}" "${original}")
        endif()
    endforeach()

    set (JUCE_MODULES_DIR "${PLINKET_JUCE_COPY}" CACHE INTERNAL "The path to JUCE modules" FORCE)
    plinket_juce_patch_list (patches)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${PLINKET_JUCE_PATCH_DIR}/series" ${patches})
endfunction()

plinket_use_patched_juce()
