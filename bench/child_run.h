// A program run as a child process, timed, with its peak resident set from wait4.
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
};

// Runs `argv` with standard output to `outputPath` and standard error to the terminal.
ChildFigures RunChild(const std::vector<std::string>& argv, const std::string& outputPath);

}  // namespace bench
