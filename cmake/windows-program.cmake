# varnok_windows_program(<target> <file version> <product version>)
# On Windows: a program with windows and no console, and its resources: the
# icon (packaging/windows/varnok.ico), an application manifest
# (packaging/windows/program.manifest.in) and a version resource with the
# two versions (a.b.c.d). Elsewhere it does nothing.
function(varnok_windows_program target file_version product_version)
    if(NOT WIN32)
        return()
    endif()
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    set(VR_NAME ${target})
    set(VR_FILE ${file_version})
    set(VR_PRODUCT ${product_version})
    string(REPLACE "." "," VR_FILE_COMMAS ${file_version})
    string(REPLACE "." "," VR_PRODUCT_COMMAS ${product_version})
    set(VR_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/varnok.ico)
    # CMake embeds no .manifest source for MinGW: the .rc carries it.
    set(VR_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.exe.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${VR_MANIFEST} @ONLY)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    # windres reads the icon and the manifest; a change to either builds the
    # resources again.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${VR_ICON};${VR_MANIFEST}")
endfunction()
