// geometry-trial FIRST COUNT [JOBS]: runs the geometry trials FIRST .. FIRST+COUNT-1 and prints
// every case refused without the truth or pinned down wrong, then the counts.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>

#include "trial_pool.h"

// Exits with 2 on missing arguments, with 1 when a trial was wrong or refused without the truth,
// and otherwise with 0.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: geometry-trial FIRST COUNT [JOBS]\n");
        return 2;
    }
    // strtoul yields 0 for text that isn't a number, so a mistyped FIRST starts at trial 0.
    const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const unsigned jobs = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 3;
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps the folders of runs going on at the same time apart.
    const std::string scratch = std::string(tmp != nullptr ? tmp : "/tmp") + "/geometry-trial." + std::to_string(getpid());
    const geometry_trials::Tally tally = geometry_trials::RunTrials(first, count, jobs, scratch);
    for (const std::string& f : tally.failures) std::printf("%s\n\n", f.c_str());
    using geometry_trials::Verdict;
    const auto n = [&](Verdict v) { return tally.counts[static_cast<size_t>(v)]; };
    // Trials the formatter refused are taken off the number made: 100 asked for and 4 refused
    // print as 96 made.
    std::printf("trials %u..%u: %u made; right %u, refused with the truth listed %u, refused without it %u, wrong %u"
                " (%u not made: the formatter refused the parameters)\n",
                first, first + count - 1, count - n(Verdict::NotMade), n(Verdict::Right), n(Verdict::RefusedWithTruth),
                n(Verdict::RefusedWithoutTruth), n(Verdict::Wrong), n(Verdict::NotMade));
    for (const auto& [kind, c] : tally.byKind)
        std::printf("  %-22s right %5u, refused with the truth %4u, without it %4u, wrong %4u, not made %4u\n", kind.c_str(),
                    c[size_t(Verdict::Right)], c[size_t(Verdict::RefusedWithTruth)], c[size_t(Verdict::RefusedWithoutTruth)],
                    c[size_t(Verdict::Wrong)], c[size_t(Verdict::NotMade)]);
    // The quotes keep a TMPDIR with blanks one shell word. The failures are already printed from
    // the tally, so they don't need the folder.
    std::system(("rm -rf '" + scratch + "'").c_str());
    // A refusal that listed the truth doesn't fail the run, nor does a trial that wasn't made.
    return n(Verdict::Wrong) + n(Verdict::RefusedWithoutTruth) == 0 ? 0 : 1;
}
