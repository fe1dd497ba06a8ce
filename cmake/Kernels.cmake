# The engine's run-time dispatched vector kernels (source/engine/BankKernels.cpp) compile each variant under
# its own target attribute. Contraction into fused multiply-adds is off there, so that every variant, and
# so every machine, renders the same samples.
set_source_files_properties(${CMAKE_SOURCE_DIR}/source/engine/BankKernels.cpp
    PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
