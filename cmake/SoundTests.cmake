# The long sound measurements get the ctest label `sound`: pitch and level sweeps over the range, the
# sound guard's full renders, bit identity after sleep at every rate, and other renders of many seconds
# that measure what the instrument sounds like. The Release pass runs them with every other test; the
# sanitizer pass leaves them out (`ctest --label-exclude sound`): at -O0 under the sanitizers they cost
# most of its time, and the shorter tests run the same code (the engine's prepare, reset and sleep paths,
# every bank kernel, the processor, parsers, state, presets, settings and the editor) under them.
#
# gtest names its tests only when the test program is built, so a ctest script run after each program's
# discovered list sets the labels; a pattern that no longer matches a test says so when ctest runs.
set(QV_SOUND_TESTS_engine_tests
    "^Renders/SoundGuard\\.RenderMatchesItsReference/"
    # the guard's own measures and its block-size identity
    "^SoundGuardChecks\\."
    "^(Strings/)?PitchSweep\\."
    "^BowedPitch\\."
    "^NoteLevels\\.(BowedNotesOnAutoAreEvenAtEveryVelocity|NaturalHarmonicsAreEven|PizzicatoPutsItsPowerAtTheNotesHarmonics)$"
    "^TunedPitch\\.EveryTuningFilesNotesSoundWithinThreeCents$"
    "^Swell\\.LevelRisesWithPressureOnEveryPressureControl$"
    "^Vibrato\\.DepthFromParameterAndFromTheWheel$"
    "^QuickNotes\\.TheWoodBodiesLeaveNoMoreDyadsThanThePlainBody$"
    "^StringCrossing\\.TheOldStringFallsSilentUnderTheNewNoteOnEveryBody$"
    "^OctaveSlide\\."
    "^OutputChain\\.NoInfrasoundEvenWhenTheSoftClipWorks$"
    "^BodyRender\\."
    "^BodyChain\\."
    "^WoodBank\\.ResonancesSitAtTheWoodModeFrequencies$"
    "^RadiationBank\\.ModesRestoreThePowerTheDirectPathRemoves$"
    # Sleep: a minute of rendering at each of three rates, and 30 s of a held pizzicato; the wake and
    # system-message tests keep the sleep path under the sanitizers.
    "^Sleep\\.(NoteAfterSleepIsBitIdenticalForEveryWakeAtEveryRate|SilentOutputAloneDoesNotPutItToSleep)$"
    # 44.1 kHz runs the engine oversampled as 48 kHz does; 96 kHz (not oversampled) stays.
    "^RandomPerformance\\.FiniteBoundedAndSilentAfterwardsAt44k1$")
set(QV_SOUND_TESTS_plugin_tests
    # the whole demo through the renderer; the renderer's shorter runs read MIDI files and write WAVs
    "^Renderer\\.RendersTheDemoPerformance$")

# The longest tests, with their rough time in seconds (Release; under the sanitizers several times
# more) as ctest's COST: `ctest --parallel` starts the costliest first, so that on two cores they do
# not run alone at the end. ctest replaces these with the times it measured once a run has left them
# in Testing/Temporary. The end-to-end tests (label e2e) keep their place at the end: they play in real
# time and are kept away from the busiest start of the run.
set(QV_LONG_TESTS
    "^Sleep\\.WhatRunsFreeWhileAsleepMatchesAnEngineThatNeverSlept$" 23
    "^BowedPitch\\.HeldNotesStayInTheirRegimeForThreeSeconds$" 14
    "^Sleep\\.NoteAfterSleepIsBitIdenticalForEveryWakeAtEveryRate$" 13
    "^NoteLevels\\.BowedNotesOnAutoAreEvenAtEveryVelocity$" 10
    "^Renderer\\.SurvivesMutatedMidiFiles$" 9
    "^StateFuzz\\.SurvivesRandomAndMutatedBlobs$" 3
    "^BankKernels\\.EveryInstructionSetMatchesTheScalarBankBitForBit$" 3
    "^QuickNotes\\.TheWoodBodiesLeaveNoMoreDyadsThanThePlainBody$" 3
    "^RandomPerformance\\.FiniteBoundedAndSilentAfterwardsAt(48k|96k)$" 2)

function(qv_label_sound_tests target)
    if(NOT TARGET ${target})
        return()
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_sound_labels.cmake")
    set(patterns "${QV_SOUND_TESTS_${target}}")
    file(WRITE "${script}" "# Written by cmake/SoundTests.cmake\n"
        "set(qv_patterns [==[${patterns}]==])\n"
        "foreach(qv_pattern IN LISTS qv_patterns)\n"
        "    set(qv_found FALSE)\n"
        "    foreach(qv_test IN LISTS ${target}_TESTS)\n"
        "        if(qv_test MATCHES \"\${qv_pattern}\")\n"
        "            set_tests_properties(\"\${qv_test}\" PROPERTIES LABELS sound)\n"
        "            set(qv_found TRUE)\n"
        "        endif()\n"
        "    endforeach()\n"
        "    if(NOT qv_found AND DEFINED ${target}_TESTS)\n"
        "        message(WARNING \"${target}: no test matches the sound label's pattern \${qv_pattern} (cmake/SoundTests.cmake)\")\n"
        "    endif()\n"
        "endforeach()\n"
        "set(qv_costs [==[${QV_LONG_TESTS}]==])\n"
        "while(qv_costs)\n"
        "    list(POP_FRONT qv_costs qv_pattern qv_cost)\n"
        "    foreach(qv_test IN LISTS ${target}_TESTS)\n"
        "        if(qv_test MATCHES \"\${qv_pattern}\")\n"
        "            set_tests_properties(\"\${qv_test}\" PROPERTIES COST \${qv_cost})\n"
        "        endif()\n"
        "    endforeach()\n"
        "endwhile()\n")
    # After the program's discovered tests, which gtest_discover_tests added to the same list.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

qv_label_sound_tests(engine_tests)
qv_label_sound_tests(plugin_tests)
qv_label_sound_tests(editor_tests)
qv_label_sound_tests(standalone_tests)
