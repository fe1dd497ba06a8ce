# The framework's user-interface, message-loop, value-tree and audio-file modules are a large part of a
# Release build, and none of them runs on the audio path: in Release they are compiled at -O1, about a
# third less compile time than -O3 (juce_gui_basics alone: 89 s -> 60 s of CPU). The modules the audio
# thread reaches (core, audio basics, processors, devices, and utils with the player that drives the
# standalone's processor) keep -O3, as do the software renderer that paints the editor (juce_graphics),
# our own sources and the plug-in wrappers: the rendered samples and the processor's speed do not
# change. QV_FRAMEWORK_UI_OPT=OFF compiles them all at -O3.
option(QV_FRAMEWORK_UI_OPT "Compile the framework's non-audio modules at -O1 in Release" ON)

if(QV_FRAMEWORK_UI_OPT AND QV_BUILD_PLUGIN)
    set(QV_FRAMEWORK_UI_SOURCES)
    foreach(module juce_gui_basics juce_gui_extra juce_events juce_data_structures juce_audio_formats)
        set(source "${JUCE_MODULES_DIR}/${module}/${module}.cpp")
        if(NOT EXISTS "${source}")
            message(FATAL_ERROR "The framework's module source ${source} is missing")
        endif()
        list(APPEND QV_FRAMEWORK_UI_SOURCES "${source}")
    endforeach()
    # Source options come after the target's -O3 on the command line, so this one wins.
    set_property(SOURCE ${QV_FRAMEWORK_UI_SOURCES} APPEND PROPERTY COMPILE_OPTIONS $<$<CONFIG:Release>:-O1>)
endif()
