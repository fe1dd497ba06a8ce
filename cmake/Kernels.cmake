# The engine's run-time dispatched vector code compiles each variant under its own target attribute: the
# resonator-bank kernels (source/engine/dsp/BankKernels.cpp) and the player's per-sample step
# (source/engine/player/ViolinPlayer.cpp). Contraction into fused multiply-adds is off there, so that every
# variant, and so every machine, renders the same samples.
set_source_files_properties(${CMAKE_SOURCE_DIR}/source/engine/dsp/BankKernels.cpp
    ${CMAKE_SOURCE_DIR}/source/engine/player/ViolinPlayer.cpp
    PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
