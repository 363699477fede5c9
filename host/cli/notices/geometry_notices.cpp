/*
 * Turns the geometry a run settled on into warning lines for the sink. Run finds the disk by its
 * index, among the BIOS disks or on the ATA controller, and both paths end in LeftOut. That
 * compares the sectors the run examines with the disk's real size through SectorsLeftOut and stays
 * silent when nothing worth telling is left over. The reason text is worked out beforehand by the
 * caller, so it is built even when no line comes of it.
 */
#include "host/cli/notices/geometry_notices.h"

#include "host/bytes/number_text.h"
#include <cstdint>

namespace host {

namespace {

uint64_t Examined(const platform::RunNote& run) { return static_cast<uint64_t>(run.examinedSectors); }

// The first cause that holds is the one told, so the order matters: a run cut to 32 bits says so
// even where --bios-chs or a missing EDD would also explain the gap.
std::string BiosReason(const platform::RunNote& run, const BiosDisk& disk) {
    if (run.cutTo32Bits) return "the scan's sector numbers must stay countable in 32 bits";
    // Function 08h returns the cylinder in 10 bits, hence 1024 as the ceiling. A --bios-chs disk
    // that stops at 1024 without EDD gets this reason too, not the next one.
    if (!run.biosExtensions && run.cylinders == 1024)
        return "without EDD the BIOS reaches only the 1024 cylinders of function 08h";
    if (disk.chs) return "--bios-chs gives fewer cylinders than the disk holds";
    return "the BIOS geometry reaches no further";
}

std::string AtaReason(const platform::RunNote& run) {
    if (run.cutTo32Bits) return "the scan's sector numbers must stay countable in 32 bits";
    // 2^28 sectors of 512 bytes are 2^37 bytes, which is 128 GiB.
    if (run.ataLbaMode) return "28-bit LBA addressing reaches at most 128 GiB";
    return "the drive's cylinder, head and sector addressing reaches no further";
}

// `n` must not be negative: the cast would turn -1 into an enormous count.
std::string Count(int64_t n, const char* one, const char* many) { return Counted(static_cast<uint64_t>(n), one, many); }

std::string Geometry(const platform::RunNote& run) {
    return Count(run.cylinders, "cylinder", "cylinders") + " of " + Count(run.heads, "head", "heads") + " and " +
           Count(run.sectorsPerTrack, "sector", "sectors");
}

}  // namespace

uint64_t SectorsLeftOut(const platform::RunNote& run, uint64_t sectors) {
    const uint64_t examined = Examined(run);
    const auto perCylinder = static_cast<uint64_t>(SectorsPerCylinder(run));
    // The tests run in this order so that the unsigned subtraction cannot wrap. With 16,065
    // sectors a cylinder and a disk of 1,000,000, examining 62 cylinders (996,030 sectors) leaves
    // 3,970, less than a cylinder, so 0; examining 61 leaves 20,035, which is returned. A cylinder
    // of 0 sectors has to be caught first, as no remainder is below it.
    if (perCylinder == 0 || examined >= sectors || sectors - examined < perCylinder) return 0;
    return sectors - examined;
}

void GeometryNotices::Run(const platform::RunNote& run) {
    const size_t index = DiskIndex(run);
    if (IsBiosRun(run)) {
        const auto& disks = pc_.Bios().Disks();
        // The index counts from 0, the disk number in the messages from 1. A run on a disk that is
        // not attached gets no notice.
        if (index < disks.size()) BiosDiskNotices(run, disks[index], static_cast<int>(index) + 1);
        return;
    }
    // No controller and an empty position both end as nullptr here, and both pass without a line.
    AtaDrive* drive = ata_ != nullptr ? ata_->Drive(static_cast<AtaPosition>(index)) : nullptr;
    if (drive != nullptr) LeftOut(run, drive->Storage().SectorCount(), drive->Storage().Path(), AtaReason(run));
}

void GeometryNotices::BiosDiskNotices(const platform::RunNote& run, const BiosDisk& disk, int number) {
    const std::string& path = disk.storage.Path();
    const uint64_t sectors = disk.storage.SectorCount();
    if (!disk.chs)
        sink_.Say("the BIOS geometry of disk " + std::to_string(number) + " (" + Count(run.heads, "head", "heads") +
                  ", " + Count(run.sectorsPerTrack, "sector", "sectors") + " a track) was guessed from the size of " +
                  path + "; give the disk's own with --bios-chs C/H/S");
    // When this line is said, LeftOut below finds more sectors examined than the disk has and adds
    // nothing, so the two never contradict each other.
    if (disk.chs && Examined(run) > sectors)
        sink_.Say("--bios-chs " + std::to_string(disk.chs->cylinders) + "/" + std::to_string(disk.chs->heads) + "/" +
                  std::to_string(disk.chs->sectors) + " reaches beyond the " + Grouped(sectors) +
                  " sectors of " + path + ": the scan reads the sectors past its end as unreadable");
    LeftOut(run, sectors, path, BiosReason(run, disk));
}

void GeometryNotices::LeftOut(const platform::RunNote& run, uint64_t sectors, const std::string& path,
                              const std::string& why) {
    const uint64_t left = SectorsLeftOut(run, sectors);
    if (left == 0) return;
    // The division rounds down: 20,035 sectors are 10,257,920 bytes and show as 9 MiB. The exact
    // sector count stands beside it for that reason.
    sink_.Say(Grouped(left * 512 / (1024 * 1024)) + " MiB (" + Counted(left, "sector", "sectors") + ") of " + path +
              " lie beyond the part examined, " + Geometry(run) + ": " + why);
}

}  // namespace host
