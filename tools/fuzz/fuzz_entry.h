#pragma once
// The entry point of a fuzz target. libFuzzer calls it LLVMFuzzerTestOneInput; the ordinary
// test build compiles every target into one program, where each gets a name of its own
// (VZ_FUZZ_ENTRY) and a test runs it over the target's seeds.
#ifndef VZ_FUZZ_ENTRY
#define VZ_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif
