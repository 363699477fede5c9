#include "host/filesystem/find/structure_survey.h"

#include <algorithm>
#include <functional>

#include "host/filesystem/find/boot_sector.h"
#include "host/filesystem/find/boot_sector_writer.h"
#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/surviving_layout.h"

namespace host {

namespace {

using IntactTest = std::function<bool(const SectorBytes&)>;

class Survey {
public:
    explicit Survey(DiskLayer& disk) : disk_(disk) {}

    // The sector at `lba` as a structure of `kind` that `intact` recognises.
    void Look(StructureKind kind, uint64_t lba, const IntactTest& intact, std::optional<uint64_t> fat1Lba = {}) {
        if (lba >= disk_.SectorCount() ||
            std::any_of(found_.begin(), found_.end(), [&](const DiskStructure& s) { return s.lba == lba; }))
            return;
        found_.push_back({kind, lba, ContentOf(lba, intact), fat1Lba});
    }

    std::vector<DiskStructure> Done() {
        std::sort(found_.begin(), found_.end(), [](const DiskStructure& a, const DiskStructure& b) { return a.lba < b.lba; });
        return std::move(found_);
    }

private:
    SectorContent ContentOf(uint64_t lba, const IntactTest& intact) {
        SectorBytes s{};
        if (!disk_.Read(lba, 1, s.data())) return SectorContent::Unreadable;
        if (intact(s)) return SectorContent::Intact;
        if (SectorFilledWith(s.data(), 0)) return SectorContent::Blank;
        if (SectorFilledWith(s.data(), FDISK_FILLER)) return SectorContent::Filler;
        return SectorContent::Other;
    }

    DiskLayer& disk_;
    std::vector<DiskStructure> found_;
};

// A boot sector that states the FAT at `fat1Lba` for a file system from `start`.
IntactTest StatesFat(uint64_t start, uint64_t fat1Lba) {
    return [=](const SectorBytes& s) {
        const std::optional<FatGeometry> g = ParseBootSector(s.data(), start);
        return g && g->FatLba(0) == fat1Lba;
    };
}

const IntactTest FS_INFO = [](const SectorBytes& s) { return IsFsInfo(s); };
const IntactTest NEVER = [](const SectorBytes&) { return false; };

void LookAtBootSectors(Survey& survey, const FileSystemFinding& f) {
    if (!f.geometry) return;
    const FatGeometry& g = *f.geometry;
    survey.Look(StructureKind::BootSector, g.start, StatesFat(g.start, f.fat1Lba), f.fat1Lba);
    if (g.type != FatType::Fat32) return;
    const auto reserved = [&](uint32_t sector) { return sector > 0 && sector < g.reservedSectors; };
    if (reserved(g.fsInfoSector)) survey.Look(StructureKind::FsInfo, g.start + g.fsInfoSector, FS_INFO, f.fat1Lba);
    if (!reserved(g.backupBootSector)) return;
    survey.Look(StructureKind::BackupBootSector, g.start + g.backupBootSector, StatesFat(g.start, f.fat1Lba), f.fat1Lba);
    // The backup FSInfo follows the backup boot sector, as the FSInfo follows the boot sector.
    if (reserved(g.backupBootSector + 1u) && g.backupBootSector + 1u != g.fsInfoSector)
        survey.Look(StructureKind::BackupFsInfo, g.start + g.backupBootSector + 1u, FS_INFO, f.fat1Lba);
}

// The EBRs of the chain, and where the chain breaks: the EBR its last link (or the MBR's
// extended entry) names that does not hold.
void LookAtChain(Survey& survey, const SurvivingLayout& layout) {
    if (!layout.extended) return;
    const IntactTest signedEbr = [](const SectorBytes& s) { return HasBootSignature(s); };
    for (const EbrLink& link : layout.chain) survey.Look(StructureKind::Ebr, link.lba, signedEbr);
    if (layout.chain.empty()) {
        survey.Look(StructureKind::Ebr, layout.extended->start, NEVER);
        return;
    }
    const EbrLink& last = layout.chain.back();
    const MbrEntry next = ReadMbrEntries(last.bytes)[1];
    const uint64_t lba = layout.extended->start + next.start;
    if (next.type != 0 && lba > last.lba && lba < layout.extended->End()) survey.Look(StructureKind::Ebr, lba, NEVER);
}

}  // namespace

std::vector<DiskStructure> SurveyStructures(DiskLayer& disk, const std::vector<FileSystemFinding>* findings) {
    Survey survey(disk);
    std::vector<uint64_t> starts;
    if (findings != nullptr)
        for (const FileSystemFinding& f : *findings) {
            LookAtBootSectors(survey, f);  // first, so that a file system from sector 0 takes it
            if (f.geometry) starts.push_back(f.geometry->start);
        }
    const uint64_t sectors = disk.SectorCount();
    // Sector 0 that no file system found takes: a boot sector where one stands there, else the MBR.
    SectorBytes sector0{};
    if (disk.Read(0, 1, sector0.data()) && ParseBootSector(sector0.data(), 0))
        survey.Look(StructureKind::BootSector, 0, [](const SectorBytes&) { return true; });
    survey.Look(StructureKind::Mbr, 0,
                [sectors](const SectorBytes& s) { return IsValidMbr(s, sectors) || IsProtectiveMbr(s); });
    const SurvivingLayout layout = ReadSurvivingLayout(disk, starts);
    LookAtChain(survey, layout);
    if (layout.showsGpt) {
        survey.Look(StructureKind::GptHeader, 1, [&](const SectorBytes&) { return HoldsGptHeader(disk, 1); });
        survey.Look(StructureKind::BackupGptHeader, sectors - 1,
                    [&](const SectorBytes&) { return HoldsGptHeader(disk, sectors - 1); });
    }
    return survey.Done();
}

}  // namespace host
