/*
 * Turns the coded facts of a rebuild plan into English phrases, which the rebuild's report lines
 * join together. PlaceText names a spot on the disk and is the base for the texts on sizes,
 * skipped file systems, table notes and missing entries. Most results are fragments without a
 * capital or full stop, so that callers can set them after a colon or semicolon. The switches have
 * no default, which lets a compiler warn of an enumerator without a case; a value outside them
 * gives an empty text. Nothing is stored between calls.
 */
#include "host/cli/rebuild/rebuild_words.h"

#include "host/bytes/number_text.h"
#include "host/cli/notices/finding_words.h"

namespace host {

namespace {

// Starts with a space, so callers append it directly to a noun.
std::string At(uint64_t lba) { return " at sector " + Grouped(lba); }

std::string Sectors(uint64_t first, uint64_t last) { return "sectors " + Grouped(first) + "-" + Grouped(last); }

// Reads `a` and `b` as the first and last sector of the head, which holds only for the two reasons
// that call it.
std::string HeadText(const SkipFact& s) { return "its boot sector and FATs (" + Sectors(s.a, s.b) + ")"; }

// Completes a sentence that already says there is no entry, so each text is a bare reason.
const char* NoEntryText(NoEntryReason reason) {
    switch (reason) {
        case NoEntryReason::BeyondMbr: return "it lies beyond what an MBR reaches";
        case NoEntryReason::MbrFull: return "the MBR's four are taken";
        case NoEntryReason::NotInEbrChain: return "it lies in the extended partition, in no EBR of its chain";
        case NoEntryReason::OutsideGpt: return "it lies outside the GPT's usable sectors";
        case NoEntryReason::GptFull: return "the GPT's 128 are taken";
    }
    return "";
}

// Tells how the size was arrived at, to follow the number NoteText prints. `place` is read only
// where the size was bounded by something on the disk.
std::string SizeText(const FileSystemNote& n) {
    switch (n.size) {
        case SizeSource::TableEntry: return "from the partition table there";
        case SizeSource::UpToPlace: return "up to " + PlaceText(n.place);
        case SizeSource::FatReach: return "as far as its FAT reaches";
        case SizeSource::CylinderBoundary: return "to a cylinder boundary";
        case SizeSource::MibBoundary: return "to a 1 MiB boundary";
    }
    return "";
}

const char* PartText(WritePart part) {
    switch (part) {
        case WritePart::BootSector: return "boot sector";
        case WritePart::BackupBootSector: return "backup boot sector";
        case WritePart::FsInfo: return "FSInfo sector";
        case WritePart::BackupFsInfo: return "backup FSInfo sector";
        // Ends with a space because WhyText appends the number of the copy; the other parts are
        // complete as they are.
        case WritePart::FatCopy: return "FAT copy ";
        case WritePart::Mbr: return "partition table (MBR)";
        case WritePart::Ebr: return "partition table (EBR)";
        case WritePart::ProtectiveMbr: return "partition table (protective MBR)";
        case WritePart::GptHeader: return "partition table (GPT header)";
        case WritePart::GptBackupHeader: return "partition table (GPT backup header)";
        case WritePart::GptEntries: return "partition table (GPT entries)";
        case WritePart::GptBackupEntries: return "partition table (GPT backup entries)";
    }
    return "";
}

}  // namespace

// Each kind but the disk's end carries its sector, so `lba` has to be set for the others.
std::string PlaceText(const DiskPlace& p) {
    switch (p.kind) {
        // Uses the type when it is known; without one the text is, for example, "the partition at
        // sector 63".
        case PlaceKind::Neighbour: return "the " + (p.type.empty() ? std::string("partition") : p.type) + At(p.lba);
        case PlaceKind::Ebr: return "the EBR" + At(p.lba);
        case PlaceKind::Extended: return "the extended partition" + At(p.lba);
        case PlaceKind::ExtendedEnd: return "the end of the extended partition" + At(p.lba);
        case PlaceKind::FileSystem: return "the file system" + At(p.lba);
        case PlaceKind::BootSectorBeforeFat: return "the boot sector before the FAT" + At(p.lba);
        case PlaceKind::DiskEnd: return "the disk's end";
        case PlaceKind::GptBackup: return "the GPT's backup" + At(p.lba);
    }
    return "";
}

// The numbers `a`, `b` and `c` change their meaning with the reason: a size in one case, a first
// sector in another. Whoever sets a SkipFact must fill them as the case for its reason reads them.
std::string SkipText(const SkipFact& s) {
    // Made once for all reasons, although several of them do not use it.
    const std::string place = PlaceText(s.place);
    switch (s.reason) {
        case SkipReason::None: return "";
        case SkipReason::NotPinnedDown:
            // A more exact refusal, worded with its candidates, takes the place of the general
            // text when there is one.
            return s.refusal.kind == RefusalKind::None ? "its geometry is not pinned down" : RefusalText(s.refusal, s.candidates);
        case SkipReason::OffTheDisk:
            // Here `a` is the size, `b` the first sector and `c` the size of the disk: 500 sectors
            // from sector 600 do not fit a disk of 1000.
            return "its geometry (" + Grouped(s.a) + " sectors from sector " + Grouped(s.b) + ") does not fit the disk of " +
                   Grouped(s.c) + " sectors";
        case SkipReason::NoFatOrData: return "its geometry leaves no FAT or no data area";
        // Both numbers are sizes of the FAT in sectors, first as merged and then as the geometry
        // states it.
        case SkipReason::MergedFatSize: return "its merged FAT has " + Grouped(s.a) + " sectors, its geometry " + Grouped(s.b);
        // `a` is the sector of the other FAT, under which this file system is rebuilt.
        case SkipReason::SameFileSystem: return "the same file system as the FAT" + At(s.a) + " (rebuilt once)";
        case SkipReason::HeadInside: return HeadText(s) + " lie inside " + place;
        case SkipReason::HeadRunsInto: return HeadText(s) + " run into " + place;
        case SkipReason::UsedPastStated:
            return "its clusters in use run to sector " + Grouped(s.a) + ", past " + place + " (whose boot sector gives its geometry)";
        case SkipReason::StartAmongUsed:
            // Two numbers with different roles: `a` is where this file system would start, `b` how
            // far the other one's clusters in use reach.
            return "its start, sector " + Grouped(s.a) + ", lies among the clusters in use of " + place + " (to sector " +
                   Grouped(s.b) + ")";
        case SkipReason::UsedRunsPast: return "its clusters in use run to sector " + Grouped(s.a) + ", past " + place;
        case SkipReason::StatedSizePast:
            // `a` is the stated size and `b` the sector it leads to, which lies past the place
            // named.
            return "its boot sector gives it " + Grouped(s.a) + " sectors, to sector " + Grouped(s.b) + ", past " + place;
        case SkipReason::StartNotPinnedDown: {
            // Possible first sectors are offered as a choice, such as "; sector 63 or 95 may be
            // its first". With none the whole clause is dropped, but the hint on --geometry stays.
            const std::string starts = Listed(s.starts, " or ");
            // The FAT's sector in the hint stays as --geometry reads it.
            return "its start is not pinned down (no boot sector, partition table entry or FSInfo sector says where" +
                   (starts.empty() ? "" : "; sector " + starts + " may be its first") + "); settle it with --geometry " +
                   std::to_string(s.a) + ":start=S";
        }
    }
    return "";
}

// `number` is a size in sectors for a Size note and the number of a table entry for
// InKeptExtended; NoEntry does not use it.
std::string NoteText(const FileSystemNote& n) {
    switch (n.kind) {
        case FsNoteKind::Size: return "its size, " + Grouped(n.number) + " sectors, " + SizeText(n);
        // Made a std::string first, since two C strings cannot be joined with a plus.
        case FsNoteKind::NoEntry: return std::string("no partition table entry: ") + NoEntryText(n.noEntry);
        case FsNoteKind::InKeptExtended:
            return "in the extended partition of entry " + Grouped(n.number) + ", whose logical entries are left as they are";
    }
    return "";
}

// Follows "partition table: " in the report line, so the texts speak of the table's state and not
// of the sectors written.
std::string TableNoteText(const TablePlan& t) {
    switch (t.note) {
        case TableNote::None: return "";
        case TableNote::MbrComplete: return "the MBR there has every entry";
        case TableNote::MbrEntriesAdded: return "entries added to the MBR there";
        case TableNote::NewMbr: return "a new MBR";
        case TableNote::NewMbrWithChain: return "a new MBR with an EBR chain";
        case TableNote::NewMbrChainKept: return "a new MBR, its EBR chain kept";
        case TableNote::NewGpt: return "a new GPT";
        case TableNote::GptComplete: return "the GPT there has every entry";
        case TableNote::GptEntriesAdded: return "entries added to the GPT there";
        // The only note that needs more than its kind: the GPT sector in the way and what it lies
        // inside.
        case TableNote::GptSectorInside: return "no GPT: its sector " + Grouped(t.noteLba) + " lies inside " + PlaceText(t.notePlace);
        case TableNote::NothingToEnter: return "no table: no file system to enter in one";
        case TableNote::FileSystemAtSectorZero: return "no table: a file system starts at sector 0";
        case TableNote::SectorZeroUnreadable: return "no table: sector 0 cannot be read";
    }
    return "";
}

// For example "the file system at sector 63 gets no entry: the MBR's four are taken".
std::string LeftOutText(const TableLeftOut& l) { return PlaceText(l.place) + " gets no entry: " + NoEntryText(l.reason); }

// `copy` is read for FAT copies only, giving "FAT copy 2"; for the other parts it does not matter.
std::string WhyText(const SectorWrite& w) {
    return w.part == WritePart::FatCopy ? PartText(w.part) + Grouped(w.copy) : PartText(w.part);
}

// RunRebuild goes on to write when this text is empty, so each kind other than None must have
// words here.
std::string PlanRefusalText(const PlanRefusal& r) {
    switch (r.kind) {
        case PlanRefusalKind::None: return "";
        case PlanRefusalKind::NoProbe:
            return "the disk's other file systems cannot be looked for: libblkid.so.1 cannot be loaded";
        case PlanRefusalKind::EntryOverlaps:
            // Gives both ranges in full, the entry's and the file system's, so that the overlap
            // can be seen from the message alone.
            return "the partition table's entry " + Grouped(r.entry) + " (" + Sectors(r.entryFirst, r.entryLast) +
                   ") overlaps the file system found" + At(r.fsFirst) + " (" + Sectors(r.fsFirst, r.fsLast) +
                   "), so nothing was written";
    }
    return "";
}

}  // namespace host
