# Coverage-guided fuzz targets (libFuzzer). Configure a separate build folder with clang and
#   -DQV_FUZZ=ON -DQV_SANITIZE=fuzzer-no-link,address,undefined
# (scripts/fuzz does this); every target then runs with `-max_total_time=SECONDS CORPUS_DIR`.
option(QV_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(QV_FUZZ AND QV_BUILD_PLUGIN)
    set(QV_FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)

    function(qv_add_fuzzer name)
        add_executable(${name} ${ARGN})
        target_include_directories(${name} PRIVATE ${QV_FUZZ_DIR} ${CMAKE_SOURCE_DIR}/source/cli)
        target_compile_options(${name} PRIVATE ${QV_WARNINGS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    endfunction()
    # Targets that need the processor link its layer (and the framework, built with clang).
    function(qv_add_processor_fuzzer name)
        qv_add_fuzzer(${name} ${ARGN})
        qv_link_processor(${name})
    endfunction()

    qv_add_processor_fuzzer(fuzz_state ${QV_FUZZ_DIR}/fuzz_state.cpp)
    qv_add_processor_fuzzer(fuzz_host_state ${QV_FUZZ_DIR}/fuzz_host_state.cpp)
    qv_add_processor_fuzzer(fuzz_preset ${QV_FUZZ_DIR}/fuzz_preset.cpp)
    qv_add_processor_fuzzer(fuzz_midi_stream ${QV_FUZZ_DIR}/fuzz_midi_stream.cpp)
    qv_add_fuzzer(fuzz_tuning ${QV_FUZZ_DIR}/fuzz_tuning.cpp)
    target_link_libraries(fuzz_tuning PRIVATE violin_engine)
    qv_add_fuzzer(fuzz_midi_file ${QV_FUZZ_DIR}/fuzz_midi_file.cpp ${CMAKE_SOURCE_DIR}/source/cli/MidiFileReader.cpp)
    qv_add_processor_fuzzer(fuzz_options ${QV_FUZZ_DIR}/fuzz_options.cpp ${CMAKE_SOURCE_DIR}/source/cli/Options.cpp
                  ${CMAKE_SOURCE_DIR}/source/cli/ProcessorSetup.cpp ${CMAKE_SOURCE_DIR}/source/cli/FileAccess.cpp)
    qv_add_processor_fuzzer(fuzz_settings ${QV_FUZZ_DIR}/fuzz_settings.cpp)
    target_link_libraries(fuzz_settings PRIVATE violin_standalone)
endif()
