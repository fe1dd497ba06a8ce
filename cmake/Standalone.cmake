# The standalone application (our own application class over the framework's holder) and its tests.
# JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP goes only on the standalone executable, which alone compiles
# the framework's standalone entry: the shared code keeps its definitions and its cached objects.
if(NOT QV_BUILD_PLUGIN)
    return()
endif()

set(QV_STANDALONE_DIR ${CMAKE_SOURCE_DIR}/source/standalone)
# The standalone's layer: its settings file, state files and device recovery, which need none of the
# framework's standalone wrapper; its tests and fuzz target link it too.
add_library(violin_standalone STATIC
    ${QV_STANDALONE_DIR}/DeviceRecovery.cpp
    ${QV_STANDALONE_DIR}/StandaloneSettings.cpp
    ${QV_STANDALONE_DIR}/StateFiles.cpp)
qv_use_framework(violin_standalone)
target_include_directories(violin_standalone PUBLIC ${QV_STANDALONE_DIR})
target_link_libraries(violin_standalone PUBLIC violin_presets)
target_compile_options(violin_standalone PRIVATE ${QV_WARNINGS} ${QV_OPT})
set_target_properties(violin_standalone PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                                   VISIBILITY_INLINES_HIDDEN ON)

# The application over the framework's holder and window.
set(QV_STANDALONE_SOURCES
    ${QV_STANDALONE_DIR}/StandaloneAppShell.cpp
    ${QV_STANDALONE_DIR}/StandaloneAudio.cpp
    ${QV_STANDALONE_DIR}/StandaloneWindow.cpp
    ${QV_STANDALONE_DIR}/ViolinStandaloneApp.cpp)
target_sources(QuillmereViolin_Standalone PRIVATE ${QV_STANDALONE_SOURCES})
target_link_libraries(QuillmereViolin_Standalone PRIVATE violin_standalone)
target_compile_definitions(QuillmereViolin_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
set_source_files_properties(${QV_STANDALONE_SOURCES} PROPERTIES COMPILE_OPTIONS "${QV_WARNINGS}")

if(QV_BUILD_TESTS)
    file(GLOB QV_STANDALONE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/standalone/*.cpp)
    add_executable(standalone_tests ${QV_STANDALONE_TESTS})
    qv_link_processor(standalone_tests)
    target_include_directories(standalone_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    target_link_libraries(standalone_tests PRIVATE violin_standalone GTest::gtest_main)
    target_compile_options(standalone_tests PRIVATE ${QV_WARNINGS})
    qv_test_timeout(QV_STANDALONE_TEST_TIMEOUT 120)
    gtest_discover_tests(standalone_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${QV_STANDALONE_TEST_TIMEOUT})
endif()

# ---- End-to-end tests: the real programs under Xvfb and a dummy JACK server --------------------------
if(QV_BUILD_TESTS)
    # With the editor: the scripts take the points they click from its layout and its keyboard.
    add_executable(e2e_tool ${CMAKE_SOURCE_DIR}/tests/e2e/e2e_tool.cpp ${CMAKE_SOURCE_DIR}/tests/support/Pitch.cpp)
    qv_link_editor(e2e_tool)
    target_include_directories(e2e_tool PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/source/editor)
    target_compile_options(e2e_tool PRIVATE ${QV_WARNINGS})
endif()

if(QV_BUILD_TESTS)
    # Each script skips (77) only when a tool it needs is missing; scripts/setup installs them all.
    foreach(e2e standalone settings_file keys user_presets lv2_jalv lv2_presets lv2_state vst3_scan vst3_state device_loss first_start install package)
        add_test(NAME e2e_${e2e} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/${e2e}.sh)
        set_tests_properties(e2e_${e2e} PROPERTIES
            ENVIRONMENT "QV_E2E_TOOL=$<TARGET_FILE:e2e_tool>;QV_ARTEFACTS=${CMAKE_BINARY_DIR}/QuillmereViolin_artefacts/${CMAKE_BUILD_TYPE};QV_E2E_OUT=${CMAKE_BINARY_DIR}/e2e;QV_BUILD_DIR=${CMAKE_BINARY_DIR};QV_VST3_HOST=$<TARGET_FILE:vst3_host>"
            SKIP_RETURN_CODE 77
            TIMEOUT 180
            # Real-time audio clients on two cores: one end-to-end test at a time.
            RESOURCE_LOCK qv_e2e
            LABELS e2e)
    endforeach()
    # lintian alone takes about 20 s.
    set_tests_properties(e2e_package PROPERTIES TIMEOUT 300)
endif()

