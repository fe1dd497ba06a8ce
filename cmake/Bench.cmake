# Kernel benchmarks of the engine alone: no framework, so they build in seconds (bench/engine/).
if(QV_BUILD_BENCH)
    find_package(benchmark REQUIRED)
    file(GLOB QV_ENGINE_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/engine/*.cpp)
    add_executable(engine_bench ${QV_ENGINE_BENCH_SOURCES})
    target_link_libraries(engine_bench PRIVATE violin_engine benchmark::benchmark)
    # The start-up snapshot the tests use (header-only; the test library itself needs GoogleTest).
    target_include_directories(engine_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    target_compile_options(engine_bench PRIVATE ${QV_WARNINGS} ${QV_OPT})
endif()
