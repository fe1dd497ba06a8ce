# The editor's own tools: the artwork generator (run by scripts/make-artwork, not by the build).
if(QV_BUILD_PLUGIN)
    add_executable(violin-artwork ${CMAKE_SOURCE_DIR}/tools/artwork/MakeArtwork.cpp)
    qv_link_shared_code(violin-artwork)
    target_compile_options(violin-artwork PRIVATE ${QV_WARNINGS} ${QV_OPT})
endif()

# The editor's tests include the editor's headers by name.
if(TARGET editor_tests)
    target_include_directories(editor_tests PRIVATE ${CMAKE_SOURCE_DIR}/source/editor)
endif()
if(TARGET editor_tests)
    # Allocation counting for the audio thread while editors open and close.
    target_link_libraries(editor_tests PRIVATE qv_test_support)
endif()
