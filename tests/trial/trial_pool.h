// Runs a range of geometry trials on a few threads and counts the verdicts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "geometry_trials.h"

namespace geometry_trials {

struct Tally {
    std::array<uint32_t, 5> counts{};  // by Verdict
    std::vector<std::string> failures;  // refused without the truth, or wrong: the trial and what differed
    std::map<std::string, std::array<uint32_t, 5>> byKind;  // the counts by formatter and layout (KindText)
};

// Trials `first` .. `first + count - 1`, `jobs` at once, each in a folder under `scratch`.
Tally RunTrials(uint32_t first, uint32_t count, unsigned jobs, const std::string& scratch);

}  // namespace geometry_trials
