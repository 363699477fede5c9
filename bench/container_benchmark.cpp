/*
 * Converts the raw benchmark image into each format in turn, scans the result and prints its time
 * and report against those of the raw image. The raw scan runs first because its time and report
 * are the baseline for every later row. One scratch folder beside the image is rebuilt for each
 * format and removed at the end, so only one container takes up disk space at a time.
 */
#include "container_benchmark.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "measure.h"

namespace bench {

namespace {

constexpr int ROUNDS = 3;  // after the first scan, which warms the caches

struct Format {
    const char* name;
    // Arguments are always passed as image, then folder. A tool that wants its target first uses
    // positional forms, as ewfacquire does with %2$s before %1$s.
    const char* command;  // %s: the raw image, then the folder for the container
    const char* file;     // the file attached, in that folder
};

// qemu-img skips the holes of the sparse image; ewfacquire reads all of it.
constexpr Format FORMATS[] = {
    {"qcow2", "qemu-img convert -O qcow2 '%s' '%s/d.qcow2'", "d.qcow2"},
    {"VMDK", "qemu-img convert -O vmdk '%s' '%s/d.vmdk'", "d.vmdk"},
    {"VHD", "qemu-img convert -O vpc -o force_size=on '%s' '%s/d.vhd'", "d.vhd"},
    {"VHDX", "qemu-img convert -O vhdx '%s' '%s/d.vhdx'", "d.vhdx"},
    {"EWF", "ewfacquire -u -q -c fast -S 1GiB -t '%2$s/d' '%1$s'", "d.E01"},
    {"split raw", "split -b 1G -d -a 3 --numeric-suffixes=1 '%s' '%s/d.'", "d.001"},
};

// Measures the folder rather than the attached file because split formats spread over several
// files. du -b counts apparent sizes, including the directory entry itself; the result is 0 if no
// number can be read.
uint64_t FolderBytes(const std::string& folder) {
    const std::string command = "du -sb '" + folder + "' | cut -f1";
    FILE* pipe = popen(command.c_str(), "r");
    unsigned long long bytes = 0;
    if (pipe != nullptr && std::fscanf(pipe, "%llu", &bytes) != 1) bytes = 0;
    if (pipe != nullptr) pclose(pipe);
    return bytes;
}

// The fastest of ROUNDS scans after a first, whose report is returned in `output`.
RunFigures TimeScans(const std::string& path, std::string& output) {
    output = RunScan(path).output;
    RunFigures best;
    for (int round = 0; round < ROUNDS; ++round) {
        const ScanResult scan = RunScan(path);
        // Round 0 is taken unconditionally, so the initial value of best never competes with a
        // real time.
        if (round == 0 || scan.figures.wallMs < best.wallMs) best = scan.figures;
    }
    return best;
}

}  // namespace

void MeasureContainers(const BenchImage& image, uint64_t gibibytes) {
    std::printf("== containers: the %llu GiB image as each format, scanned (fastest of %d warm runs)\n",
                static_cast<unsigned long long>(gibibytes), ROUNDS);
    std::string rawReport;
    const RunFigures raw = TimeScans(image.Path(), rawReport);
    std::printf("  %-10s %10s %8s %12s  %s\n", "format", "wall ms", "x raw", "file MiB", "report");
    std::printf("  %-10s %10.1f %8.2f %12s  %s\n", "raw", raw.wallMs, 1.0, "(sparse)", "-");
    const std::string folder = image.Path() + ".containers";
    for (const Format& f : FORMATS) {
        // Starting from an empty folder keeps the previous format's files out of the size and out
        // of the new tool's way.
        std::system(("rm -rf '" + folder + "' && mkdir '" + folder + "'").c_str());
        char command[1024];
        std::snprintf(command, sizeof command, f.command, image.Path().c_str(), folder.c_str());
        // A missing or failing tool costs only its own row; the remaining formats are still
        // measured.
        if (std::system((std::string(command) + " >/dev/null 2>&1").c_str()) != 0) {
            std::printf("  %-10s could not be made (%s)\n", f.name, command);
            continue;
        }
        std::string report;
        const RunFigures scan = TimeScans(folder + "/" + f.file, report);
        // The ratio is to the raw time: 30 ms against 20 ms raw prints 1.50.
        std::printf("  %-10s %10.1f %8.2f %12.1f  %s\n", f.name, scan.wallMs, scan.wallMs / raw.wallMs,
                    static_cast<double>(FolderBytes(folder)) / (1024.0 * 1024.0),
                    report == rawReport ? "same as raw" : "DIFFERS from raw");
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    std::printf("\n");
}

}  // namespace bench
