// A program run as a child process, timed, with its peak resident set from wait4, on
// the processors given or wherever the system puts it.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ChildFigures {
    double wallMs = 0;
    double userMs = 0;
    double systemMs = 0;
    long peakRssKiB = 0;  // ru_maxrss of the child
    int exitCode = -1;

    double CpuMs() const { return userMs + systemMs; }
};

// The processors a child may run on; empty: any.
using CpuSet = std::vector<int>;

// Runs `argv` with standard output to `outputPath` and standard error to `errorPath`
// (empty: the terminal).
ChildFigures RunChild(const std::vector<std::string>& argv, const std::string& outputPath, const CpuSet& cpus = {},
                      const std::string& errorPath = "");

// One processor this process may run on: the last of its affinity set.
int OneCpu();

}  // namespace bench
