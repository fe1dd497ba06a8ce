# The programs of the editor's layer (source/editor, the library violin_editor): the headless snapshot
# program and the editor tests.
if(QV_BUILD_PLUGIN)
    file(GLOB QV_SNAPSHOT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/snapshot/*.cpp)
    if(QV_SNAPSHOT_SOURCES)
        add_executable(violin-snapshot ${QV_SNAPSHOT_SOURCES})
        qv_link_editor(violin-snapshot)
        target_compile_options(violin-snapshot PRIVATE ${QV_WARNINGS})
    endif()

    if(QV_BUILD_TESTS)
        file(GLOB QV_EDITOR_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/editor/*.cpp)
        add_executable(editor_tests ${QV_EDITOR_TESTS})
        qv_link_editor(editor_tests)
        # Allocation counting for the audio thread while editors open and close.
        target_link_libraries(editor_tests PRIVATE GTest::gtest_main qv_test_support)
        # The tests include the editor's headers by name.
        target_include_directories(editor_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/presets
            ${CMAKE_SOURCE_DIR}/source/editor)
        target_compile_options(editor_tests PRIVATE ${QV_WARNINGS})
        qv_test_timeout(QV_EDITOR_TEST_TIMEOUT 300)
        # The editor tests draw into headless windows. With DISPLAY unset the framework tries ":0", where an
        # end-to-end test's Xvfb may be running beside them: a display that cannot exist keeps them headless.
        gtest_discover_tests(editor_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${QV_EDITOR_TEST_TIMEOUT}
            ENVIRONMENT "DISPLAY=:65535")
    endif()
endif()
