# The editor's four Inter faces come from Debian's fonts-inter at build time. They are copied under the
# names the code uses (OstriaData::InterLight_ttf ... InterBold_ttf: the binary-data tool names a
# resource after its file), then embedded with the other resources. JUCE reads the OpenType data.
set(QV_INTER_DIR /usr/share/fonts/opentype/inter CACHE PATH "Folder with the Inter OpenType files")
set(QV_FONT_FILES)
foreach(weight Light Regular SemiBold Bold)
    set(qv_font_source ${QV_INTER_DIR}/Inter-${weight}.otf)
    if(NOT EXISTS ${qv_font_source})
        message(FATAL_ERROR "${qv_font_source} is missing: install fonts-inter (scripts/setup does)")
    endif()
    set(qv_font_copy ${CMAKE_BINARY_DIR}/fonts/Inter${weight}.ttf)
    configure_file(${qv_font_source} ${qv_font_copy} COPYONLY)
    list(APPEND QV_FONT_FILES ${qv_font_copy})
endforeach()
