/*
 * Makes one folder on the first call, then only builds names in it, creating no files.
 */
#include "scratch_path.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz_check.h"

namespace fuzzing {

std::string ScratchPath(const std::string& name) {
    static char folder[64];
    if (folder[0] == '\0') {
        std::snprintf(folder, sizeof folder, "%s/qv-fuzz-XXXXXX",
                      std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp");
        // mkdtemp writes the final name into folder itself, which later calls reuse.
        Require(mkdtemp(folder) != nullptr, "set-up", "cannot make a scratch folder");
        std::atexit([] { rmdir(folder); });
    }
    // One count for all names: "undo" then "split" give undo-1, split-2.
    static uint64_t count = 0;
    return std::string(folder) + "/" + name + "-" + std::to_string(++count);
}

}  // namespace fuzzing
