# The benchmarks measure how violin-render feeds MIDI to the processor, with the renderer's own helper.
if(TARGET violin_bench)
    target_include_directories(violin_bench PRIVATE ${CMAKE_SOURCE_DIR}/source/cli)
endif()
