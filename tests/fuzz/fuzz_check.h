// What a fuzz target does when an oracle fails: says which one and why, then aborts, so
// that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzing {

[[noreturn]] inline void Fail(const std::string& oracle, const std::string& detail) {
    std::fprintf(stderr, "oracle failed: %s: %s\n", oracle.c_str(), detail.c_str());
    std::abort();
}

inline void Require(bool holds, const std::string& oracle, const std::string& detail = "") {
    if (!holds) Fail(oracle, detail);
}

}  // namespace fuzzing
