# The editor's own tools: the artwork generator (run by scripts/make-artwork, not by the build).
if(QV_BUILD_PLUGIN)
    add_executable(violin-artwork ${CMAKE_SOURCE_DIR}/tools/artwork/MakeArtwork.cpp)
    qv_use_framework(violin-artwork)
    target_compile_options(violin-artwork PRIVATE ${QV_WARNINGS} ${QV_OPT})
endif()
