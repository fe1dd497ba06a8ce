# The real-time sanitizer check: configure a separate build folder with clang 20 or newer and
#   -DQV_RTSAN=ON -DQV_SANITIZE=realtime
# (scripts/realtime-check does this).
option(QV_RTSAN "Build the real-time sanitizer check (clang 20 or newer)" OFF)

if(QV_RTSAN AND QV_BUILD_PLUGIN)
    add_executable(realtime_check ${CMAKE_SOURCE_DIR}/tests/realtime/RealtimeCheck.cpp)
    qv_link_processor(realtime_check)
    target_compile_options(realtime_check PRIVATE ${QV_WARNINGS})
endif()
