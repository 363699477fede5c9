/*
 * Runs one scan inside this process, or repeats a list of reads as a bare loop, and measures the
 * wall time, processor time and memory growth of either. RunScan can record the scan's reads in a
 * trace; RunFloor given that trace repeats the same offsets and lengths without the scan's own
 * work, so the two sets of figures can be compared. Both build a Meter once their setup is done
 * and call Stop right after the work, which keeps opening and allocation out of the figures.
 */
#include "measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "host/cli/notices/storage_words.h"
#include "host/pc/run_program.h"
#include "host/pc/virtual_pc.h"
#include "host/storage/full_transfer.h"
#include "time_value.h"

namespace bench {

namespace {

// A field of /proc/self/status in KiB, such as "VmRSS" or "VmHWM".
long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = 0;
    while (status >> name) {
        // A value that does not parse leaves the stream failed, so the loop ends and the throw
        // below is reached.
        if (name == field + ":" && status >> value) return value;
        status.ignore(1 << 10, '\n');
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// Sets the process's peak resident set (VmHWM) back to the present one.
void ResetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The stream buffers the 5, so a refusal by the kernel shows only at the flush.
    if (!clear.flush()) throw std::runtime_error("cannot reset the peak resident set");
}

// Wall and processor time of the timed part, and the memory it added.
class Meter {
public:
    // The reset precedes the VmRSS reading so that the later peak counts from about this level;
    // the clock is read last to keep the /proc work out of the wall time.
    Meter() {
        ResetPeakRss();
        rssBefore_ = StatusKiB("VmRSS");
        getrusage(RUSAGE_SELF, &usage_);
        start_ = std::chrono::steady_clock::now();
    }

    void Stop(RunFigures& f) const {
        const auto end = std::chrono::steady_clock::now();
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        f.wallMs = std::chrono::duration<double, std::milli>(end - start_).count();
        f.userMs = Ms(usage.ru_utime) - Ms(usage_.ru_utime);
        f.systemMs = Ms(usage.ru_stime) - Ms(usage_.ru_stime);
        f.rssBeforeKiB = rssBefore_;
        // 4000 KiB before and a peak of 4600 give 600, even if that memory was freed before Stop.
        f.growthKiB = StatusKiB("VmHWM") - rssBefore_;
    }

private:
    long rssBefore_ = 0;
    rusage usage_ {};
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

ScanResult RunScan(const std::string& path, std::vector<host::DiskRead>* trace) {
    host::VirtualPc pc;
    host::BiosDisk disk;
    host::StorageError error;
    if (!disk.storage.Open(path, 0, error)) throw std::runtime_error(host::StorageErrorText(error));
    // For a container Raw() is null and the trace stays as the caller passed it. This must precede
    // the move below, after which the disk is reached through Disks().
    if (disk.storage.Raw() != nullptr) disk.storage.Raw()->TraceReads(trace);
    pc.Bios().Disks().push_back(std::move(disk));
    pc.commandTail = std::string("1");

    ScanResult result;
    const Meter meter;
    result.exitCode = host::RunProgram(pc);
    meter.Stop(result.figures);
    result.output = pc.output;
    result.figures.diskInterrupts = pc.Log().diskInterruptCount;
    if (const host::DiskImage* raw = pc.Bios().Disks()[0].storage.Raw()) {  // a container counts its own reads
        result.figures.readCalls = raw->Counters().readCalls;
        result.figures.readBytes = raw->Counters().readBytes;
    }
    return result;
}

RunFigures RunFloor(const std::string& path, const std::vector<host::DiskRead>& trace) {
    // One buffer of the longest length serves every read; it is zero-filled before the Meter
    // starts, so its pages do not count as growth.
    uint32_t longest = 0;
    for (const host::DiskRead& read : trace) longest = std::max(longest, read.length);
    std::vector<uint8_t> buffer(longest);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);

    RunFigures f;
    const Meter meter;
    for (const host::DiskRead& read : trace) {
        if (host::ReadAll(fd, buffer.data(), read.length, read.offset, f.readCalls) != 0)
            throw std::runtime_error("floor read failed");
        f.readBytes += read.length;
    }
    meter.Stop(f);
    close(fd);
    return f;
}

long MaxRssKiB() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace bench
