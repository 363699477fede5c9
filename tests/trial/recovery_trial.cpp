// recovery-trial FIRST COUNT [JOBS [MAX_SECTORS]]: runs the recovery trials FIRST ..
// FIRST+COUNT-1 with the program of the build and prints every fault (an intact file with
// other bytes than mtools read, a file neither recovered nor named, a refusal that exits 0),
// then the counts of files by verdict, per formatter and FAT type, with --deep and without.
// CASES=1 prints every case with its counts; PROGRAM=PATH runs that quorvan instead of the
// build's (an older one, to compare). KEEP=FOLDER keeps each job's last case (its disk, oracle, outputs and JSON) in FOLDER.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "recovery_trials.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: recovery-trial FIRST COUNT [JOBS [MAX_SECTORS]]\n");
        return 2;
    }
    const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const unsigned jobs = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 3;
    const uint64_t maxSectors = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : uint64_t{1} << 22;  // 2 GiB
    const char* tmp = std::getenv("TMPDIR");
    const char* keep = std::getenv("KEEP");
    const std::string scratch = keep != nullptr && *keep != '\0' ? std::string(keep)
                                : std::string(tmp != nullptr ? tmp : "/tmp") + "/recovery-trial." + std::to_string(getpid());
    const char* program = std::getenv("PROGRAM");
    const recovery_trials::Tally tally =
        recovery_trials::RunCases(first, count, jobs, maxSectors, scratch,
                                  program != nullptr && *program != '\0' ? program : QUORVAN_PROGRAM, keep != nullptr && *keep != '\0');
    if (const char* cases = std::getenv("CASES"); cases != nullptr && *cases != '\0')
        for (const std::string& c : tally.cases) std::printf("%s\n", c.c_str());
    for (const std::string& f : tally.faults) std::printf("%s\n\n", f.c_str());
    std::printf("trials %u..%u:\n%s%zu faults\n", first, first + count - 1, recovery_trials::TallyText(tally).c_str(),
                tally.faults.size());
    if (keep == nullptr || *keep == '\0') std::system(("rm -rf '" + scratch + "'").c_str());
    return tally.faults.empty() ? 0 : 1;
}
