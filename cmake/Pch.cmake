# Each of our own translation units includes most of the framework's headers, and parsing them is most
# of its compile time: a precompiled header parses them once. Only our own sources use it: the
# framework's module sources set up their own macros before they include those headers.
option(QV_PCH "Precompile the framework's headers for our own sources" ON)

# gcc only: clang 22 reads the standard library's `__is_pointer` template as its own built-in trait when
# the headers come from a precompiled header (the fuzz build failed in <algorithm>).
set(QV_PCH_ACTIVE OFF)
if(QV_PCH AND QV_BUILD_PLUGIN AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(QV_PCH_ACTIVE ON)
endif()

function(qv_precompile_framework_headers target)
    if(QV_PCH_ACTIVE AND TARGET ${target})
        target_precompile_headers(${target} PRIVATE
            <juce_audio_utils/juce_audio_utils.h> <juce_gui_extra/juce_gui_extra.h>)
    endif()
endfunction()

# The layers' sources see the framework's definitions as the shared code does and compile with the same
# flags, so one header, built once by the lowest layer, serves them all. gcc takes a precompiled header
# only under the position independence it was built with (-fPIC, not the -fPIE of executables): a
# program that reuses it is compiled -fPIC with the layers' hidden visibility (neither changes what it
# computes) and leaves the header it would otherwise build.
set(QV_PCH_HOST violin_files)
function(qv_reuse_framework_headers target)
    if(NOT QV_PCH_ACTIVE OR NOT TARGET ${target})
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${QV_PCH_HOST})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_compile_options(${target} PRIVATE -fPIC)
        set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    endif()
endfunction()

file(GLOB QV_JUCE_MODULE_SOURCES ${JUCE_MODULES_DIR}/*/*.cpp)
if(QV_PCH_ACTIVE)
    set_source_files_properties(${QV_JUCE_MODULE_SOURCES} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    # Asks the framework's header for its X11 declarations, which the shared header was built without.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/source/editor/KeyRepeat.cpp PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON)
    qv_precompile_framework_headers(${QV_PCH_HOST})
    # The layers, then the programs that link them: the renderer, the tools, the tests and benchmarks.
    foreach(target violin_presets violin_processor violin_editor violin_no_editor violin_standalone
                   violin-render violin-snapshot violin-artwork violin_torture violin_bench
                   plugin_tests standalone_tests editor_tests e2e_tool)
        qv_reuse_framework_headers(${target})
    endforeach()
    # The standalone's four sources see the plug-in format's definitions, not the shared code's, so they
    # could not use this header: one of their own would cost more (24 s) than it saves them (17 s).
endif()

# Each translation unit that uses the header pays about 1.6 s of CPU to load it, more than most of our
# sources cost to compile after it: the layers away from the audio path compile in batches of a few
# sources each (a unity build), which loads it once per batch. The processor's layer, on the audio
# path, keeps one object per source, as does the engine.
option(QV_UNITY "Compile our own sources away from the audio path in batches" ON)
if(QV_UNITY AND QV_BUILD_PLUGIN)
    set_source_files_properties(${QV_JUCE_MODULE_SOURCES} ${CMAKE_SOURCE_DIR}/source/editor/KeyRepeat.cpp
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    foreach(target violin_presets violin_editor violin_standalone violin-render)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endforeach()
endif()
