// Compiles the shared precompiled header of the tests and benchmarks (see zentu_add_test_pch).
