# The editor's own tools: the artwork generator (run by scripts/make-artwork, not by the build).
if(QV_BUILD_PLUGIN)
    add_executable(violin-artwork ${CMAKE_SOURCE_DIR}/tools/artwork/MakeArtwork.cpp)
    qv_link_shared_code(violin-artwork)
    target_compile_options(violin-artwork PRIVATE ${QV_WARNINGS} ${QV_OPT})
endif()

# Until the controls' editor test program is there, the editor tests build on their own.
if(QV_BUILD_TESTS AND QV_BUILD_PLUGIN AND NOT TARGET editor_tests)
    file(GLOB QV_EDITOR_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/editor/*.cpp)
    add_executable(editor_tests ${QV_EDITOR_TESTS})
    qv_link_shared_code(editor_tests)
    target_include_directories(editor_tests PRIVATE ${CMAKE_SOURCE_DIR}/source/editor)
    target_link_libraries(editor_tests PRIVATE qv_test_support GTest::gtest_main)
    target_compile_options(editor_tests PRIVATE ${QV_WARNINGS})
    gtest_discover_tests(editor_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
endif()
