// quorvan_field_bench: the quorvan program itself, run as a child process, against the
// tools of the field on the same images: the deep scan next to dd (goal: at most 1.5
// times dd; the random image also evicted from the page cache, as from a cold disk),
// the default scan of an image evicted from the page cache next to the bare pread loop
// of the same reads (goal: at most 0.4 times), and the peak resident set of every run
// (goal: at most 8 MiB). Prints figures; asserts nothing.
// Usage: quorvan_field_bench QUORVAN [SPARSE_GIB [RANDOM_GIB]] (default 100 and 2).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_image.h"
#include "child_run.h"
#include "measure.h"

namespace {

constexpr long RSS_GOAL_KIB = 8 * 1024;

struct Row {
    std::string name;
    double wallMs, userMs, systemMs;
    long peakRssKiB;  // -1: not a run of its own
};

std::vector<Row> rows;

void Add(const std::string& name, const bench::ChildFigures& f) {
    rows.push_back({name, f.wallMs, f.userMs, f.systemMs, f.peakRssKiB});
}

void Add(const std::string& name, const bench::RunFigures& f) {
    rows.push_back({name, f.wallMs, f.userMs, f.systemMs, -1});
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The report's lines after the header, without their CRs, indented.
void PrintTable(const std::string& report) {
    const size_t at = report.find("Disk number:");
    std::string line;
    for (char ch : report.substr(at == std::string::npos ? 0 : at)) {
        if (ch == '\r') continue;
        if (ch != '\n') {
            line += ch;
            continue;
        }
        if (!line.empty()) std::printf("    | %s\n", line.c_str());
        line.clear();
    }
}

bench::ChildFigures Quorvan(const std::string& program, const std::string& image, bool deep,
                            const std::string& output) {
    std::vector<std::string> args = {program};
    if (deep) args.push_back("--deep");
    args.insert(args.end(), {"--disk", image, "1"});
    const bench::ChildFigures f = bench::RunChild(args, output);
    std::printf("  quorvan%s on %s: exit code %d\n", deep ? " --deep" : "", image.c_str(), f.exitCode);
    PrintTable(ReadFile(output));
    return f;
}

bench::ChildFigures Dd(const std::string& image, const std::string& output) {
    return bench::RunChild({"/bin/dd", "if=" + image, "of=/dev/null", "bs=1M", "status=none"}, output);
}

void Ratio(const char* what, double ms, double baseMs, const char* base, const char* goal) {
    std::printf("  %-44s %6.2f x %s   (goal: %s)\n", what, ms / baseMs, base, goal);
}

// With `cold`, each run on the image evicted from the page cache first: as from a cold disk.
void DeepNextToDd(const std::string& program, const std::string& image, const std::string& label,
                  const std::string& output, bool cold) {
    if (cold) bench::Evict(image);
    const bench::ChildFigures dd = Dd(image, output);  // warm: also fills the page cache for both
    if (cold) bench::Evict(image);
    const bench::ChildFigures deep = Quorvan(program, image, true, output);
    Add("dd bs=1M, " + label, dd);
    Add("quorvan --deep, " + label, deep);
    Ratio(("deep scan, " + label).c_str(), deep.wallMs, dd.wallMs, "dd", "at most 1.5");
}

void ColdDefaultScan(const std::string& program, const bench::BenchImage& image, const std::string& label,
                     const std::string& output) {
    std::printf("  writing data over the candidate regions of every cylinder...\n");
    image.FillCandidateRegions();
    std::vector<host::DiskRead> trace;
    bench::RunScan(image.Path(), &trace);  // the reads the pread loop repeats
    bench::Evict(image.Path());
    const bench::RunFigures floor = bench::RunFloor(image.Path(), trace);
    bench::Evict(image.Path());
    const bench::ChildFigures scan = Quorvan(program, image.Path(), false, output);
    bench::Evict(image.Path());
    const bench::RunFigures bare = bench::RunScan(image.Path()).figures;
    Add("pread loop of the scan's reads, cold, " + label, floor);
    Add("quorvan, cold, " + label, scan);
    Add("(scan without read-ahead, in-process, cold)", bare);
    std::printf("  %zu reads in the loop\n", trace.size());
    Ratio(("default scan, cold, " + label).c_str(), scan.wallMs, floor.wallMs, "the pread loop", "at most 0.4");
}

void PrintRows() {
    std::printf("\n  %-46s %10s %10s %10s %14s\n", "run", "wall ms", "user ms", "sys ms", "peak RSS KiB");
    for (const Row& r : rows) {
        const std::string rss = r.peakRssKiB < 0 ? "-" : std::to_string(r.peakRssKiB);
        std::printf("  %-46s %10.1f %10.1f %10.1f %14s\n", r.name.c_str(), r.wallMs, r.userMs, r.systemMs,
                    rss.c_str());
    }
    long peak = 0;
    for (const Row& r : rows)
        if (r.name.rfind("quorvan", 0) == 0 && r.peakRssKiB > peak) peak = r.peakRssKiB;
    std::printf("  highest peak RSS of a quorvan run: %ld KiB (goal: at most %ld KiB)\n", peak, RSS_GOAL_KIB);
}

bool ParseGib(const char* text, uint64_t& gib) {
    char* end = nullptr;
    gib = std::strtoull(text, &end, 10);
    return *end == '\0' && gib > 0 && gib <= 1000;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t sparseGib = 100, randomGib = 2;
    if (argc < 2 || argc > 4 || (argc > 2 && !ParseGib(argv[2], sparseGib)) ||
        (argc > 3 && !ParseGib(argv[3], randomGib))) {
        std::fprintf(stderr, "usage: quorvan_field_bench QUORVAN [SPARSE_GIB [RANDOM_GIB]]\n");
        return 1;
    }
    const std::string program = argv[1];
    try {
        const std::string sparseLabel = std::to_string(sparseGib) + " GiB sparse";
        const std::string randomLabel = std::to_string(randomGib) + " GiB random";
        const bench::BenchImage sparse(sparseGib);
        const std::string output = sparse.Path() + ".report";
        std::printf("== deep scan next to dd\n");
        DeepNextToDd(program, sparse.Path(), sparseLabel, output, false);
        {
            std::printf("  writing %s...\n", randomLabel.c_str());
            const bench::RandomImage random(randomGib);
            DeepNextToDd(program, random.Path(), randomLabel, output, false);
            DeepNextToDd(program, random.Path(), randomLabel + ", evicted", output, true);
        }
        std::printf("== default scan of an image evicted from the page cache, next to the pread loop\n");
        ColdDefaultScan(program, sparse, std::to_string(sparseGib) + " GiB", output);
        PrintRows();
        std::remove(output.c_str());
    } catch (const std::exception& e) {  // caught so that the images are removed
        std::fprintf(stderr, "quorvan_field_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
