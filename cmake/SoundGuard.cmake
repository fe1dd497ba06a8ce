# The sound guard's stored references live in the source tree, where a deliberate regeneration rewrites
# them (tests/engine/test_sound_guard.cpp).
if(TARGET engine_tests)
    target_compile_definitions(engine_tests PRIVATE
        QV_SOUND_GUARD_REFERENCE="${CMAKE_SOURCE_DIR}/tests/engine/sound_guard.ref")
endif()
