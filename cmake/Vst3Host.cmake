# A small VST3 host of our own on the framework's plug-in hosting, for the end-to-end test: it loads
# the built bundle by path as a host does and reports its factory entry, buses and parameters, then
# plays a note through it. It compiles the framework modules it needs once more with hosting switched
# on, so the shared code keeps its definitions and its cached objects.
if(NOT (QV_BUILD_PLUGIN AND QV_BUILD_TESTS))
    return()
endif()

add_executable(vst3_host ${CMAKE_SOURCE_DIR}/tests/e2e/vst3_host.cpp ${CMAKE_SOURCE_DIR}/tests/support/Pitch.cpp)
# The VST3 interfaces, to hand a host's state bytes to the component as a host does.
target_include_directories(vst3_host PRIVATE ${CMAKE_SOURCE_DIR}/tests/support
    ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
target_link_libraries(vst3_host PRIVATE juce::juce_audio_processors juce::juce_recommended_config_flags)
# Debian's framework uses the system image codecs instead of its bundled copies.
target_link_libraries(vst3_host PRIVATE png jpeg z dl pthread)
target_compile_definitions(vst3_host PRIVATE
    JUCE_PLUGINHOST_VST3=1 JUCE_STANDALONE_APPLICATION=1 JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0 JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0 JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0 JUCE_DISABLE_JUCE_VERSION_PRINTING=1)
target_compile_options(vst3_host PRIVATE ${QV_OPT})
set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/e2e/vst3_host.cpp PROPERTIES COMPILE_OPTIONS "${QV_WARNINGS}")
