# Each of our own translation units includes most of the framework's headers, and parsing them is most
# of its compile time: one precompiled header per target parses them once. Only our own sources use it:
# the framework's module sources set up their own macros before they include those headers.
option(QV_PCH "Precompile the framework's headers for our own sources" ON)

function(qv_precompile_framework_headers target)
    if(NOT QV_PCH OR NOT TARGET ${target})
        return()
    endif()
    # gcc only: clang 22 reads the standard library's `__is_pointer` template as its own built-in trait
    # when the headers come from a precompiled header (the fuzz build failed in <algorithm>).
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    target_precompile_headers(${target} PRIVATE
        <juce_audio_utils/juce_audio_utils.h> <juce_gui_extra/juce_gui_extra.h>)
endfunction()

if(QV_PCH AND QV_BUILD_PLUGIN)
    file(GLOB QV_JUCE_MODULE_SOURCES ${JUCE_MODULES_DIR}/*/*.cpp)
    set_source_files_properties(${QV_JUCE_MODULE_SOURCES} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    # Asks the framework's header for its X11 declarations, which the shared header was built without.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/source/editor/KeyRepeat.cpp PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON)
    # The processor's and the editor's layers, the standalone's own sources and the renderer: what
    # scripts/run builds.
    qv_precompile_framework_headers(violin_processor)
    qv_precompile_framework_headers(violin_editor)
    qv_precompile_framework_headers(QuillmereViolin_Standalone)
    qv_precompile_framework_headers(violin-render)
endif()
