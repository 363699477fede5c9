// quorvan_field_bench: the quorvan program, run as a child process, next to the yardstick
// of each goal on the same image, in paired runs (the order inside a pair alternating
// round by round); each goal's figure is the median of the pairs' ratios. Prints figures;
// asserts nothing.
//   - warm default scan / the bare pread loop of the same reads: wall and CPU time, on
//     one processor (the pair pinned to it) and on any;
//   - cold default scan / the same loop, each run on the image evicted from the page cache;
//   - deep scan / dd bs=1M on an image of random data, warm and evicted;
//   - peak resident set of the default scan at 1 GiB and 8 TiB (sparse), the deep scan at
//     1 GiB, and of every quorvan run above;
//   - the warm default scan with a ddrescue mapfile of 10,000 bad blocks / without one;
//   - start-up: quorvan --version, and its default scan of an 8 MiB image, next to a C
//     program that opens the image and preads its first sector.
// The pread loop is quorvan_read_floor, the C program quorvan_open_pread, both programs
// of their own beside this one.
// Usage: quorvan_field_bench QUORVAN [--rounds N] [--sparse GiB] [--random GiB]
//        [--only warm|cold|deep|rss|mapfile|startup]
//        (default 5 rounds, 100 GiB sparse with data at the candidates, 2 GiB random)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_image.h"
#include "child_run.h"
#include "measure.h"

namespace {

constexpr long RSS_GOAL_KIB = 8 * 1024;

struct Settings {
    std::string program;
    std::string floorProgram;  // quorvan_read_floor, beside this benchmark
    std::string openProgram;   // quorvan_open_pread, beside it too
    std::string tracePath;     // the default scan's reads, for it
    int rounds = 5;
    uint64_t sparseGib = 100;
    uint64_t randomGib = 2;
    std::string output;  // where each quorvan run's report goes
    std::string only;    // one part alone: warm, cold, deep, rss, mapfile or startup; empty: all

    bool Runs(const char* part) const { return only.empty() || only == part; }
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One goal's figure: the ratios of its pairs, and the two sides' times.
struct Goal {
    std::string what;
    std::string yardstick;
    double limit;
    std::vector<double> ratios, yardMs, runMs;
};

std::vector<Goal> goals;
long highestRssKiB = 0;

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

bench::ChildFigures Quorvan(const Settings& s, const std::string& image, bool deep, const bench::CpuSet& cpus = {},
                           const std::string& mapfile = "") {
    std::vector<std::string> args = {s.program};
    if (deep) args.push_back("--deep");
    args.insert(args.end(), {"--disk", image});
    if (!mapfile.empty()) args.insert(args.end(), {"--mapfile", mapfile});
    args.push_back("1");
    const bench::ChildFigures f = bench::RunChild(args, s.output, cpus, "/dev/null");  // notices unread here
    if (f.exitCode != 0) std::printf("    (quorvan%s exited with %d)\n", deep ? " --deep" : "", f.exitCode);
    highestRssKiB = std::max(highestRssKiB, f.peakRssKiB);
    return f;
}

bench::ChildFigures Dd(const Settings& s, const std::string& image) {
    return bench::RunChild({"/bin/dd", "if=" + image, "of=/dev/null", "bs=1M", "status=none"}, s.output);
}

using Run = std::function<bench::ChildFigures()>;

// `rounds` pairs of the yardstick and the run, each preceded by `before`; adds the
// wall-time goal and, when `cpuGoal` names one, the CPU-time goal.
void Pairs(const Settings& s, Goal wall, const Run& yardstick, const Run& run, const std::function<void()>& before,
           const char* cpuGoal = nullptr) {
    Goal cpu = wall;
    if (cpuGoal != nullptr) cpu.what = cpuGoal;
    for (int round = 0; round < s.rounds; ++round) {
        bench::ChildFigures y, r;
        const bool yardstickFirst = round % 2 == 0;
        before();
        (yardstickFirst ? y : r) = (yardstickFirst ? yardstick : run)();
        before();
        (yardstickFirst ? r : y) = (yardstickFirst ? run : yardstick)();
        wall.ratios.push_back(r.wallMs / y.wallMs);
        wall.yardMs.push_back(y.wallMs);
        wall.runMs.push_back(r.wallMs);
        cpu.ratios.push_back(r.CpuMs() / y.CpuMs());
        cpu.yardMs.push_back(y.CpuMs());
        cpu.runMs.push_back(r.CpuMs());
    }
    goals.push_back(wall);
    if (cpuGoal != nullptr) goals.push_back(cpu);
}

void Nothing() {}

// The pread loop of the scan's reads, a program started as quorvan is.
bench::ChildFigures Floor(const Settings& s, const std::string& image, const bench::CpuSet& cpus = {}) {
    const bench::ChildFigures f = bench::RunChild({s.floorProgram, s.tracePath, image}, s.output, cpus);
    if (f.exitCode != 0) throw std::runtime_error("the pread loop failed");
    return f;
}

void WriteTrace(const std::string& path, const std::vector<host::DiskRead>& trace) {
    std::ofstream out(path, std::ios::binary);
    for (const host::DiskRead& read : trace) {
        const uint64_t pair[2] = {read.offset, read.length};
        out.write(reinterpret_cast<const char*>(pair), sizeof pair);
    }
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void WarmDefaultScan(const Settings& s, const bench::BenchImage& image, const std::vector<host::DiskRead>& trace) {
    const std::string floor = "pread loop, " + std::to_string(trace.size()) + " reads";
    const std::string size = std::to_string(s.sparseGib) + " GiB";
    const bench::CpuSet one = {bench::OneCpu()};
    Quorvan(s, image.Path(), false);  // warms the page cache
    PrintTable(ReadFile(s.output));
    for (const bench::CpuSet& cpus : {one, bench::CpuSet{}}) {
        const std::string where = cpus.empty() ? "any CPU" : "CPU " + std::to_string(cpus[0]);
        Pairs(
            s, {"default scan, warm, " + size + ", " + where + ": wall", floor, 1.1, {}, {}, {}},
            [&] { return Floor(s, image.Path(), cpus); },
            [&] { return Quorvan(s, image.Path(), false, cpus); }, Nothing,
            ("default scan, warm, " + size + ", " + where + ": CPU").c_str());
    }
}

void ColdDefaultScan(const Settings& s, const bench::BenchImage& image) {
    const std::string floor = "pread loop, cold";
    Pairs(
        s, {"default scan, cold, " + std::to_string(s.sparseGib) + " GiB: wall", floor, 0.3, {}, {}, {}},
        [&] { return Floor(s, image.Path()); },
        [&] { return Quorvan(s, image.Path(), false); }, [&] { bench::Evict(image.Path()); });
}

void DeepScan(const Settings& s) {
    const std::string label = std::to_string(s.randomGib) + " GiB random";
    std::printf("  writing %s...\n", label.c_str());
    const bench::RandomImage random(s.randomGib);
    Dd(s, random.Path());  // warms the page cache
    Quorvan(s, random.Path(), true);
    PrintTable(ReadFile(s.output));
    Pairs(
        s, {"deep scan, warm, " + label + ": wall", "dd bs=1M", 1.25, {}, {}, {}}, [&] { return Dd(s, random.Path()); },
        [&] { return Quorvan(s, random.Path(), true); }, Nothing, ("deep scan, warm, " + label + ": CPU").c_str());
    goals.back().limit = 0;  // shown, no goal of its own
    Pairs(
        s, {"deep scan, cold, " + label + ": wall", "dd bs=1M, cold", 1.05, {}, {}, {}},
        [&] { return Dd(s, random.Path()); }, [&] { return Quorvan(s, random.Path(), true); },
        [&] { bench::Evict(random.Path()); });
}

void PeakRss(const Settings& s) {
    struct Size {
        const char* name;
        uint64_t sectors;
        bool deep;
    };
    const Size sizes[] = {
        {"default scan, 1 GiB sparse", bench::SECTORS_PER_GIB, false},
        {"default scan, 8 TiB sparse", bench::SECTORS_PER_GIB << 13, false},
        {"deep scan, 1 GiB sparse", bench::SECTORS_PER_GIB, true},
    };
    std::printf("\n  %-34s %10s %14s\n", "peak resident set", "wall ms", "peak RSS KiB");
    for (const Size& size : sizes) {
        const testing_support::TempImage image(size.sectors);
        const bench::ChildFigures f = Quorvan(s, image.Path(), size.deep);
        std::printf("  %-34s %10.1f %14ld\n", size.name, f.wallMs, f.peakRssKiB);
    }
    std::printf("  highest peak RSS of any quorvan run here: %ld KiB (goal: at most %ld KiB, the same at 1 GiB "
                "and 8 TiB)\n",
                highestRssKiB, RSS_GOAL_KIB);
}

constexpr uint64_t MAPFILE_BAD_BLOCKS = 10000;

// A mapfile as ddrescue writes it of `sectors` sectors with MAPFILE_BAD_BLOCKS bad blocks of
// 8 sectors spread evenly over them, each a few sectors past a cylinder's candidates.
void WriteMapfile(const std::string& path, uint64_t sectors) {
    std::ofstream out(path);
    out << "# Mapfile. Created by GNU ddrescue version 1.27\n# current_pos  current_status  current_pass\n"
           "0x00000000     +               1\n#      pos        size  status\n";
    const uint64_t stride = sectors / MAPFILE_BAD_BLOCKS, bad = 8;
    uint64_t at = 0;
    char line[80];
    for (uint64_t i = 0; i < MAPFILE_BAD_BLOCKS; ++i) {
        const uint64_t first = i * stride + stride / 2;
        std::snprintf(line, sizeof line, "0x%010llX  0x%010llX  +\n0x%010llX  0x%010llX  -\n",
                      static_cast<unsigned long long>(at * 512), static_cast<unsigned long long>((first - at) * 512),
                      static_cast<unsigned long long>(first * 512), static_cast<unsigned long long>(bad * 512));
        out << line;
        at = first + bad;
    }
    std::snprintf(line, sizeof line, "0x%010llX  0x%010llX  +\n", static_cast<unsigned long long>(at * 512),
                  static_cast<unsigned long long>((sectors - at) * 512));
    out << line;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void MapfileCost(const Settings& s, const bench::BenchImage& image) {
    const std::string mapfile = image.Path() + ".map";
    WriteMapfile(mapfile, image.SectorCount());
    Quorvan(s, image.Path(), false, {}, mapfile);  // warms the page cache
    Pairs(
        s, {"default scan, warm, " + std::to_string(s.sparseGib) + " GiB, --mapfile of 10,000 bad blocks: wall",
            "the same without", 1.05, {}, {}, {}},
        [&] { return Quorvan(s, image.Path(), false); }, [&] { return Quorvan(s, image.Path(), false, {}, mapfile); },
        Nothing, ("default scan, warm, " + std::to_string(s.sparseGib) + " GiB, --mapfile: CPU").c_str());
    std::remove(mapfile.c_str());
}

void StartUp(const Settings& s) {
    const testing_support::TempImage image(8 * 2048);
    const auto open = [&] {
        const bench::ChildFigures f = bench::RunChild({s.openProgram, image.Path()}, s.output);
        if (f.exitCode != 0) throw std::runtime_error("the open-and-pread program failed");
        return f;
    };
    Pairs(s, {"start-up: quorvan --version: wall", "C open+pread", 0, {}, {}, {}}, open,
          [&] { return bench::RunChild({s.program, "--version"}, s.output); }, Nothing);
    Pairs(s, {"start-up: default scan of 8 MiB: wall", "C open+pread", 0, {}, {}, {}}, open,
          [&] { return Quorvan(s, image.Path(), false); }, Nothing, "start-up: default scan of 8 MiB: CPU");
}

void PrintGoals() {
    std::printf("\n  %-52s %-24s %10s %10s %7s %11s %s\n", "goal (median of paired runs)", "yardstick", "yard ms", "ms",
                "ratio", "pairs", "goal");
    for (const Goal& g : goals) {
        const double ratio = Median(g.ratios);
        std::string limit = "-";
        if (g.limit > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f %s", g.limit, ratio <= g.limit ? "met" : "NOT met");
            limit = text;
        }
        const auto [low, high] = std::minmax_element(g.ratios.begin(), g.ratios.end());
        char pairs[32];
        std::snprintf(pairs, sizeof pairs, "%.2f-%.2f", g.ratios.empty() ? 0 : *low, g.ratios.empty() ? 0 : *high);
        std::printf("  %-52s %-24s %10.1f %10.1f %7.2f %11s %s\n", g.what.c_str(), g.yardstick.c_str(), Median(g.yardMs),
                    Median(g.runMs), ratio, pairs, limit.c_str());
    }
    std::printf("  (pairs: the lowest and highest ratio of a pair)\n");
}

bool ParseNumber(const char* text, uint64_t highest, uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *end == '\0' && value > 0 && value <= highest;
}

bool ParseArguments(int argc, char** argv, Settings& s) {
    if (argc < 2) return false;
    s.program = argv[1];
    const std::string self = argv[0];
    s.floorProgram = self.substr(0, self.rfind('/') + 1) + "quorvan_read_floor";
    s.openProgram = self.substr(0, self.rfind('/') + 1) + "quorvan_open_pread";
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--only") {
            s.only = argv[i + 1];
            if (!s.Runs("warm") && !s.Runs("cold") && !s.Runs("deep") && !s.Runs("rss") && !s.Runs("mapfile") &&
                !s.Runs("startup"))
                return false;
            continue;
        }
        uint64_t value = 0;
        if (!ParseNumber(argv[i + 1], 1000, value)) return false;
        if (name == "--rounds") s.rounds = static_cast<int>(value);
        else if (name == "--sparse") s.sparseGib = value;
        else if (name == "--random") s.randomGib = value;
        else return false;
    }
    return argc % 2 == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    if (!ParseArguments(argc, argv, s)) {
        std::fprintf(stderr,
                     "usage: quorvan_field_bench QUORVAN [--rounds N] [--sparse GiB] [--random GiB] "
                     "[--only warm|cold|deep|rss|mapfile|startup]\n");
        return 1;
    }
    try {
        const bench::BenchImage sparse(s.sparseGib);
        s.output = sparse.Path() + ".report";
        std::printf("== %s against its yardsticks, %d paired rounds each\n", s.program.c_str(), s.rounds);
        std::printf("  writing data over the candidate regions of every cylinder of %llu GiB...\n",
                    static_cast<unsigned long long>(s.sparseGib));
        sparse.FillCandidateRegions();
        std::vector<host::DiskRead> trace;
        bench::RunScan(sparse.Path(), &trace);  // the reads the pread loop repeats
        s.tracePath = sparse.Path() + ".trace";
        WriteTrace(s.tracePath, trace);
        if (s.Runs("warm")) WarmDefaultScan(s, sparse, trace);
        if (s.Runs("cold")) ColdDefaultScan(s, sparse);
        if (s.Runs("deep")) DeepScan(s);
        if (s.Runs("rss")) PeakRss(s);
        if (s.Runs("mapfile")) MapfileCost(s, sparse);
        if (s.Runs("startup")) StartUp(s);
        PrintGoals();
        std::remove(s.output.c_str());
        std::remove(s.tracePath.c_str());
    } catch (const std::exception& e) {  // caught so that the images are removed
        std::fprintf(stderr, "quorvan_field_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
