# The page archive compiled into the plug-in: PlinketWebData::plinketui_zip.
#
# The page is built by `npm run build` in ui/, which writes a deterministic zip
# to $PLINKET_UI_ZIP. JUCE's binary-data target only watches its list of file
# names, so its generator is made to depend on a stamp that the page build
# renews: any change to a page file rebuilds the zip and the resource store.
#
# Checking builds (sanitizers) and checkouts without ui/package.json get a
# one-file page instead, which is enough for everything but the real window.

set (PLINKET_UI_ZIP "${CMAKE_BINARY_DIR}/ui/plinket-ui.zip")
set (plinket_ui_stamp "${CMAKE_BINARY_DIR}/ui/plinket-ui.stamp")
set (plinket_ui_dir "${CMAKE_CURRENT_SOURCE_DIR}/ui")

file (MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/ui")

if (PLINKET_SANITIZER STREQUAL "" AND EXISTS "${plinket_ui_dir}/package.json")
    find_program (PLINKET_NPM npm REQUIRED)

    file (GLOB_RECURSE plinket_ui_inputs CONFIGURE_DEPENDS
        "${plinket_ui_dir}/src/*"
        "${plinket_ui_dir}/assets/*"
        "${plinket_ui_dir}/public/*"
        "${plinket_ui_dir}/scripts/*")
    file (GLOB plinket_ui_config CONFIGURE_DEPENDS
        "${plinket_ui_dir}/index.html"
        "${plinket_ui_dir}/package.json"
        "${plinket_ui_dir}/package-lock.json"
        "${plinket_ui_dir}/tsconfig*.json"
        "${plinket_ui_dir}/vite.config.*")

    add_custom_command (OUTPUT "${plinket_ui_stamp}"
        BYPRODUCTS "${PLINKET_UI_ZIP}"
        COMMAND "${CMAKE_COMMAND}" -E env "PLINKET_UI_ZIP=${PLINKET_UI_ZIP}" "${PLINKET_NPM}" run --silent build
        COMMAND "${CMAKE_COMMAND}" -E touch "${plinket_ui_stamp}"
        WORKING_DIRECTORY "${plinket_ui_dir}"
        DEPENDS ${plinket_ui_inputs} ${plinket_ui_config}
        COMMENT "Building the page archive"
        VERBATIM)
else()
    set (plinket_placeholder_dir "${CMAKE_CURRENT_SOURCE_DIR}/editor/placeholder")

    add_custom_command (OUTPUT "${plinket_ui_stamp}"
        BYPRODUCTS "${PLINKET_UI_ZIP}"
        COMMAND "${CMAKE_COMMAND}" -E tar cf "${PLINKET_UI_ZIP}" --format=zip index.html
        COMMAND "${CMAKE_COMMAND}" -E touch "${plinket_ui_stamp}"
        WORKING_DIRECTORY "${plinket_placeholder_dir}"
        DEPENDS "${plinket_placeholder_dir}/index.html"
        COMMENT "Packing the placeholder page"
        VERBATIM)
endif()

# JUCE checks at configure time that the file exists; the build replaces it.
if (NOT EXISTS "${PLINKET_UI_ZIP}")
    file (WRITE "${PLINKET_UI_ZIP}" "")
endif()

juce_add_binary_data (PlinketWebData
    NAMESPACE PlinketWebData
    HEADER_NAME PlinketWebData.h
    SOURCES "${PLINKET_UI_ZIP}")

add_custom_command (OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_PlinketWebData/JuceLibraryCode/BinaryData1.cpp"
    DEPENDS "${plinket_ui_stamp}"
    APPEND)

set_target_properties (PlinketWebData PROPERTIES POSITION_INDEPENDENT_CODE ON)
