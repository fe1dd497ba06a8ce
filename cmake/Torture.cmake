# The torture program: randomised performances at every rate and block size (scripts/test runs it
# briefly; `violin_torture --seconds 3600` is the long run).
if(QV_BUILD_PLUGIN AND QV_BUILD_TESTS)
    add_executable(violin_torture ${CMAKE_SOURCE_DIR}/tests/torture/Torture.cpp)
    qv_link_processor(violin_torture)
    target_compile_options(violin_torture PRIVATE ${QV_WARNINGS} ${QV_OPT})
endif()
