# The VST3 and LV2 wrappers are compiled from the framework's source. Their state-restore functions
# read a host's bytes before the processor sees them and trust what they find there (the VST3
# wrapper's length field before its own data, the LV2 wrapper's base-64 size prefix), so a crafted
# state crashes the host. Here each wrapper is copied into the build folder with those functions
# replaced by checked ones (cmake/checked-wrappers/*.new, calling source/processor/HostState.h), and
# the copy is compiled instead of the original. Each replaced text must be found exactly as kept in
# cmake/checked-wrappers/*.orig: a framework update that changes it stops the configuration here.

set(QV_CHECKED_WRAPPER_DIR ${CMAKE_SOURCE_DIR}/cmake/checked-wrappers)

function(qv_checked_wrapper format original patches)
    if(NOT TARGET juce_audio_plugin_client_${format})
        message(FATAL_ERROR "The framework defines no ${format} wrapper target")
    endif()
    set(source "${JUCE_MODULES_DIR}/juce_audio_plugin_client/${original}")
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "The framework's ${format} wrapper is not at ${source}")
    endif()
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    foreach(patch IN LISTS patches)
        file(READ "${QV_CHECKED_WRAPPER_DIR}/${patch}.orig" old)
        file(READ "${QV_CHECKED_WRAPPER_DIR}/${patch}.new" new)
        string(FIND "${text}" "${old}" first)
        string(FIND "${text}" "${old}" last REVERSE)
        if(first EQUAL -1 OR NOT first EQUAL last)
            message(FATAL_ERROR "The framework's ${format} wrapper (${source}) no longer holds the text of "
                                "cmake/checked-wrappers/${patch}.orig exactly once: review the checked copy")
        endif()
        string(REPLACE "${old}" "${new}" text "${text}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                     "${QV_CHECKED_WRAPPER_DIR}/${patch}.orig" "${QV_CHECKED_WRAPPER_DIR}/${patch}.new")
    endforeach()
    # The copy lives elsewhere: its includes relative to the original's folder become module paths.
    string(REGEX REPLACE "#include \"\\.\\./utility/([^\"]+)\"" "#include <juce_audio_plugin_client/utility/\\1>"
                         text "${text}")
    set(copy "${CMAKE_BINARY_DIR}/checked-wrappers/${format}/${original}")
    # Rewritten only when it changed, so that a new configuration does not rebuild the wrapper.
    file(WRITE "${copy}.new" "// Generated from ${source} by cmake/CheckedPluginWrappers.cmake: do not edit.\n"
                             "#include \"HostState.h\"\n\n" "${text}")
    file(COPY_FILE "${copy}.new" "${copy}" ONLY_IF_DIFFERENT)
    file(REMOVE "${copy}.new")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES "${copy}")
endfunction()

qv_checked_wrapper(VST3 VST3/juce_VST3_Wrapper.cpp
                   "vst3-set-state-information;vst3-load-state-data;vst3-set-state;vst3-process-audio")
qv_checked_wrapper(LV2 LV2/juce_LV2_Client.cpp "lv2-retrieve")
