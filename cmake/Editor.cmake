# The editor's controls: the headless snapshot program and the editor tests. The controls themselves
# (source/editor) are part of the shared code.
if(QV_BUILD_PLUGIN)
    file(GLOB QV_SNAPSHOT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/snapshot/*.cpp)
    add_executable(violin-snapshot ${QV_SNAPSHOT_SOURCES})
    qv_link_shared_code(violin-snapshot)
    target_compile_options(violin-snapshot PRIVATE ${QV_WARNINGS})

    if(QV_BUILD_TESTS)
        file(GLOB QV_EDITOR_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/editor/*.cpp)
        add_executable(editor_tests ${QV_EDITOR_TESTS})
        qv_link_shared_code(editor_tests)
        target_link_libraries(editor_tests PRIVATE GTest::gtest_main)
        target_include_directories(editor_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/presets)
        target_compile_options(editor_tests PRIVATE ${QV_WARNINGS})
        gtest_discover_tests(editor_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    endif()
endif()
