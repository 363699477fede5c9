// Runs of the quorvan program itself: its arguments, extra environment values and
// working folder in; standard output, standard error and how it ended out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace program_run {

struct Ended {
    std::string out;
    std::string err;
    int code = -1;    // the exit code, -1 when a signal ended it
    int signal = 0;   // the signal that ended it, 0 when it exited
};

// Runs the program of the build with `args` in `folder` (the test's own when empty),
// the process environment plus `extra`; gives up after 20 seconds (SIGKILL).
Ended Quorvan(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {},
              const std::string& folder = "");
// The same with the test build of the program, which takes QUORVAN_TEST_HOOK and
// QUORVAN_TEST_SIGNAL (tests/hooked/).
Ended HookedQuorvan(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {},
                    const std::string& folder = "");

using Folder = testing_support::TempFolder;

// The same with `args` as one line for the shell (quote paths that hold blanks), after
// the shell commands `before` (a trap, a ulimit).
Ended QuorvanThroughShell(const std::string& args, const std::string& before = "");

// A loop device over `image` (read-only when asked, from byte `offset` on), detached with
// the object; empty `Path()` when none could be set up here (it needs root).
class LoopDevice {
public:
    LoopDevice(const std::string& image, bool readOnly, uint64_t offset = 0);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Runs a shell command; false when it does not exit 0.
bool Shell(const std::string& command);

}  // namespace program_run
