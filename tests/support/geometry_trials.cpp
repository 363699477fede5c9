/*
 * Draws a disk from a seed, makes it with real tools or a written layout, and judges the geometry
 * inferred once the boot sector is gone. DrawTrial turns the seed into a Trial, and RunTrial
 * partitions, formats, fills and wipes a sparse image before handing the inference little more
 * than where the FATs lie. The order matters: the truth is read and the files are copied in while
 * the boot sector still stands, since both depend on it. Differences then compares the answer with
 * that truth. All of a trial's parameters come from one generator, so an added or moved draw
 * changes what later draws give for the same seed.
 */
#include "geometry_trials.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "dos_format_layout.h"
#include "error_print.h"
#include "host/cli/notices/finding_line.h"
#include "host/cli/notices/finding_words.h"
#include "host/filesystem/find/inference.h"
#include "host/storage/disk_stack.h"

namespace geometry_trials {

namespace {

// DrawTrial divides this by the cluster size to cap the cluster count. Even at 128 sectors a
// cluster 524,288 clusters remain, still enough for FAT32.
constexpr uint64_t MAX_SECTORS = uint64_t{64} << 20;  // 32 GiB, sparse

// A generator whose draws are the same on every platform (the standard's distributions
// are not).
class Rng {
public:
    explicit Rng(uint32_t seed) : engine_(seed) {}
    // Zero gives 0 without using up a draw.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(engine_() % n); }
    // Both ends can come up. `low` must not exceed `high`, or the modulus no longer describes a
    // range.
    uint64_t Between(uint64_t low, uint64_t high) { return low + (uint64_t{engine_()} << 32 | engine_()) % (high - low + 1); }
    // Log-uniform in [low, high].
    uint64_t Spread(uint64_t low, uint64_t high) {
        // Each doubling needs an even draw, so small values are the likelier ones: for 64 to 4000,
        // v stays 64 half the time, is 128 a quarter of the time, and is 2048 at most, from where
        // the result runs up to 4000.
        uint64_t v = low;
        while (v * 2 <= high && Below(2) == 0) v *= 2;
        return std::min(high, Between(v, std::min(high, v * 2)));
    }
    // Uniform in the power of two [low, high] falls in, then within it.
    uint64_t Scaled(uint64_t low, uint64_t high) {
        // For 1024 to 8400 three doublings fit, so v is 1024, 2048, 4096 or 8192 with equal
        // chance, and from 8192 the result ends at 8400. `low` must be above zero, or the loop has
        // no end.
        uint32_t steps = 0;
        while ((low << (steps + 1)) <= high) ++steps;
        const uint64_t v = low << Below(steps + 1);
        return Between(v, std::min(high, v * 2));
    }
    // Draws by position, so a value listed twice is twice as likely; the list must not be empty.
    template <typename T>
    T Pick(std::initializer_list<T> values) { return values.begin()[Below(static_cast<uint32_t>(values.size()))]; }

private:
    std::mt19937 engine_;
};

// Little-endian, as FAT stores its numbers: the highest byte is taken first and shifted up, so 00
// 02 gives 512. More than four bytes would not fit the result.
uint32_t Field(const std::vector<uint8_t>& s, size_t at, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = bytes; i-- > 0;) v = v << 8 | s[at + i];
    return v;
}

// A failed or short read gives 512 zeros; ReadTruth then misses the 55 AA signature and reports no
// usable file system.
std::vector<uint8_t> ReadSector(const std::string& image, uint64_t lba) {
    std::vector<uint8_t> s(512, 0);
    const int fd = open(image.c_str(), O_RDONLY);
    if (fd >= 0) {
        if (pread(fd, s.data(), 512, static_cast<off_t>(lba * 512)) != 512) s.assign(512, 0);
        close(fd);
    }
    return s;
}

// The image must exist already. The result of close counts too, because a write error may show up
// only there.
bool ZeroSector(const std::string& image, uint64_t lba) {
    const std::vector<uint8_t> zero(512, 0);
    const int fd = open(image.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool written = pwrite(fd, zero.data(), 512, static_cast<off_t>(lba * 512)) == 512;
    return close(fd) == 0 && written;
}

const char* PlacementName(Placement p) {
    switch (p) {
        case Placement::Stick: return "stick";
        case Placement::Offset: return "offset";
        case Placement::Mbr1MiB: return "mbr-1MiB";
        case Placement::Track63: return "mbr-63";
        case Placement::Gpt: return "gpt-1MiB";
    }
    return "";
}

const char* ContentName(Content c) {
    switch (c) {
        case Content::Empty: return "empty";
        case Content::OneFile: return "one-file";
        case Content::ManySmall: return "many-small";
        case Content::Nested: return "nested";
        case Content::Fragmented: return "fragmented";
        case Content::Deleted: return "deleted";
    }
    return "";
}

// Makes one shell word of any string: a quote inside closes the quoted part, adds an escaped quote
// and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Files of seeded bytes under `dir` and the mtools commands that put them on the disk.
class ContentMaker {
public:
    // The changed seed gives the contents a stream of their own, so drawing more bytes or files
    // leaves DrawTrial's parameters alone.
    ContentMaker(const Trial& t, const std::string& dir, const std::string& target)
        : rng_(t.seed ^ 0x5EEDu), dir_(dir), at_("-i " + Quote(target)) {
        clusterBytes_ = uint64_t{uint32_t(t.clusterSectors)} * 512;
        // A quarter of the file system in bytes; Size allows a single file a sixteenth of that.
        budget_ = t.sectors * 512 / 4;
        // A FAT32 root grows like any folder, so 200 is just a cap. A stated FAT12/16 root has a
        // fixed number of entries, of which four stay spare; when the formatter chooses, 60 is
        // assumed.
        rootRoom_ = t.fatBits == 32 ? 200 : t.rootEntries != 0 ? static_cast<uint32_t>(t.rootEntries) - 4 : 60;
    }

    // Writes the source files to the host at once but only returns the commands that copy them.
    // Those must run later, while the boot sector is still there for mtools. "true" stands for
    // nothing to do, so the caller's chain still succeeds.
    std::string Script(Content c) {
        switch (c) {
            case Content::Empty: return "true";
            case Content::OneFile: return Copy({File("ONE.BIN", Size(16))}, "::");
            case Content::ManySmall: {
                std::vector<std::string> files;
                // 10 to 49 files, fewer when the root is small: 16 root entries leave room for 12.
                const uint32_t n = std::min<uint32_t>(rootRoom_, 10 + rng_.Below(40));
                for (uint32_t i = 0; i < n; ++i) files.push_back(File("F" + std::to_string(i) + ".BIN", 1 + rng_.Below(3000)));
                return Copy(files, "::");
            }
            case Content::Nested: {
                // mmd makes the folders in the order given, so each parent comes before its child.
                std::string s = "mmd " + at_ + " ::/A ::/A/B ::/A/B/C ::/W";
                for (const char* folder : {"A", "A/B", "A/B/C"}) {
                    std::vector<std::string> files;
                    // The running count goes into the name because the sources of all three
                    // folders share one host folder, where an equal name would overwrite a file
                    // not yet copied.
                    for (int i = 0, n = 1 + static_cast<int>(rng_.Below(4)); i < n; ++i)
                        files.push_back(File("N" + std::to_string(count_) + ".DAT", Size(6)));
                    s += " && " + Copy(files, std::string("::/") + folder);
                }
                std::vector<std::string> wide;
                // 20 to 79 entries of 32 bytes make a folder that outgrows a small cluster: with
                // 512-byte clusters, 16 entries fill one.
                for (int i = 0, n = 20 + static_cast<int>(rng_.Below(60)); i < n; ++i)
                    wide.push_back(File("W" + std::to_string(i) + ".TXT", 1 + rng_.Below(2000)));
                s += " && " + Copy(wide, "::/W");
                return s + " && " + Copy({File("TOP.BIN", Size(4))}, "::");
            }
            case Content::Fragmented: {
                const std::string a = File("A.BIN", Size(3)), b = File("B.BIN", Size(3)), c2 = File("C.BIN", Size(3));
                const std::string d = File("D.BIN", Size(12));
                // Deleting B leaves a gap of at most three clusters between A and C, and D, up to
                // twelve clusters long, can be split by it.
                return Copy({a, b, c2}, "::") + " && mdel " + at_ + " ::/B.BIN && " + Copy({d}, "::");
            }
            case Content::Deleted: {
                std::string s = "mmd " + at_ + " ::/OLD ::/KEEP && " + Copy({File("O1.BIN", Size(4)), File("O2.BIN", Size(2))}, "::/OLD") +
                                " && " + Copy({File("K1.BIN", Size(5)), File("K2.BIN", Size(1))}, "::/KEEP") + " && " +
                                Copy({File("G1.BIN", Size(4)), File("G2.BIN", Size(8))}, "::");
                // Deletion comes after all the copying, so no later file takes over the freed
                // clusters or directory entries.
                return s + " && mdel " + at_ + " ::/G1.BIN && mdeltree " + at_ + " ::/OLD";
            }
        }
        return "true";
    }

private:
    // A size of up to `clusters` clusters, within the disk's budget.
    uint64_t Size(uint32_t clusters) {
        // With 2048-byte clusters, 16 clusters are 32,768 bytes, but a disk of 1440 sectors has a
        // budget of 184,320 bytes and so allows 11,520. The floor of 1 keeps the range below
        // valid, and no file is empty.
        const uint64_t most = std::max<uint64_t>(1, std::min<uint64_t>(clusters * clusterBytes_, budget_ / 16));
        return 1 + rng_.Between(0, most - 1);
    }
    // Names must differ within a trial, as the file is read only when the script runs.
    std::string File(const std::string& name, uint64_t size) {
        ++count_;
        const std::string path = dir_ + "/" + name;
        std::ofstream out(path, std::ios::binary);
        std::vector<char> bytes(static_cast<size_t>(size));
        // Bytes run from 1 to 255, so file data never contains a zero and stands apart from
        // untouched space in the sparse image.
        for (char& b : bytes) b = static_cast<char>(1 + rng_.Below(255));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Copy(const std::vector<std::string>& files, const std::string& to) {
        // -o overwrites without asking; a question would leave the script waiting for an answer.
        // `to` goes in unquoted and must hold nothing special to the shell.
        std::string s = "mcopy -o " + at_;
        for (const std::string& f : files) s += " " + Quote(f);
        return s + " " + to;
    }

    Rng rng_;
    std::string dir_, at_;
    uint64_t clusterBytes_ = 512, budget_ = 0;
    uint32_t rootRoom_ = 60;
    int count_ = 0;
};

// Must run after formatting and before WipeHead. A fatBits of 0 in the result means the boot
// sector cannot serve as truth.
Truth ReadTruth(const std::string& image, const Trial& t) {
    const std::vector<uint8_t> s = ReadSector(image, t.start);
    Truth truth;
    truth.start = t.start;
    // A zero in either 16-bit field means that the value stands in the 32-bit field further on.
    const uint32_t total16 = Field(s, 19, 2), fat16 = Field(s, 22, 2);
    const uint64_t total = total16 != 0 ? total16 : Field(s, 32, 4);
    truth.end = t.start + total;
    truth.fatSectors = fat16 != 0 ? fat16 : Field(s, 36, 4);
    truth.clusterSectors = s[13];
    truth.rootEntries = Field(s, 17, 2);
    const uint32_t reserved = Field(s, 14, 2), fats = s[16];
    truth.fat1 = t.start + reserved;
    // Rounded up to whole sectors: 224 entries of 32 bytes take 14. FAT32 states 0 entries and
    // gets 0 sectors.
    const uint32_t rootSectors = (truth.rootEntries * 32 + 511) / 512;
    truth.dataLba = truth.fat1 + uint64_t{fats} * truth.fatSectors + rootSectors;
    const uint64_t clusters = truth.clusterSectors == 0 ? 0 : (truth.end - truth.dataLba) / truth.clusterSectors;
    // FAT32 shows by its zero 16-bit FAT size, the others by the cluster count. A floppy of 2880
    // sectors with 1 reserved, two FATs of 9 and 14 root sectors has data from sector 33 and 2847
    // clusters, which is FAT12.
    truth.fatBits = fat16 == 0 ? 32 : clusters < 4085 ? 12 : 16;
    truth.clusters = static_cast<uint32_t>(clusters);
    truth.startKnown = t.placement == Placement::Mbr1MiB || t.placement == Placement::Track63 || t.placement == Placement::Gpt ||
                       t.keepBackupFsInfo;
    // A partition entry or a kept backup FSInfo limits the end to the file system's own size;
    // otherwise only the disk's end does.
    truth.bound = truth.startKnown ? t.start + t.sectors : t.diskSectors;
    // Two FATs are required because RunTrial describes the FAT to the inference as a pair of
    // copies.
    if (s[510] != 0x55 || s[511] != 0xAA || truth.clusterSectors == 0 || fats != 2) truth.fatBits = 0;
    return truth;
}

bool WipeHead(const std::string& image, const Trial& t) {
    // Read before the wipe, since this sector says where the FSInfo and backup sectors are.
    const std::vector<uint8_t> s = ReadSector(image, t.start);
    bool wiped = ZeroSector(image, t.start);
    if (Field(s, 22, 2) == 0) {  // FAT32: FSInfo, the backup and its FSInfo
        const uint32_t info = Field(s, 48, 2), backup = Field(s, 50, 2);
        // With FSInfo at 1 and the backup at 6, sectors 1, 6 and 7 of the file system go; 0 and
        // 0xFFFF are passed over. ZeroSector stands before `wiped` so that one failure does not
        // stop the remaining wipes.
        for (uint32_t at : {info, backup, backup + 1})
            if (at != 0 && at != 0xFFFF && !(t.keepBackupFsInfo && at == backup + 1)) wiped = ZeroSector(image, t.start + at) && wiped;
    }
    return wiped;
}

int TypeBits(host::FatType type) { return type == host::FatType::Fat12 ? 12 : type == host::FatType::Fat16 ? 16 : 32; }

// Looser than Differences: start, end and cluster count are not compared, just what is needed to
// read the files from the right place.
bool IsCandidate(const host::FatGeometry& c, const Truth& truth) {
    return TypeBits(c.type) == truth.fatBits && c.sectorsPerCluster == truth.clusterSectors &&
           c.DataLba() == truth.dataLba && (truth.fatBits == 32 || c.rootEntries == truth.rootEntries);
}

std::string FindingText(const host::FileSystemFinding& f) {
    std::string text = host::FindingLine(f);
    for (const std::string& e : host::EvidenceTexts(f.evidence)) text += "\n  " + e;
    return text;
}

// 32 sectors for 128 entries of 128 bytes, and one for the header.
constexpr uint64_t GPT_BACKUP = 33;  // the backup GPT's entries and header at the disk's end
// 4,190,000 / 64 is 65,468 clusters, under the 65,525 at which FAT32 begins.
constexpr uint64_t FAT16_MOST_SECTORS = 4190000;  // 64 sectors a cluster stays below FAT32's count

// A file system as DOS FORMAT or Windows lays it out: the type, a size the style's tables
// make that type at, and a layout such a disk has.
void DrawLayoutTrial(Rng& r, Trial& t, Formatter formatter) {
    // Replaces the disk DrawTrial has drawn, but keeps its seed and content. Type and size are
    // settled first because LayoutOf works from them.
    t.formatter = formatter;
    const bool dos = formatter == Formatter::DosFormat;
    t.fatBits = r.Pick({12, 16, 32});
    bool floppy = false;
    if (t.fatBits == 12 && r.Below(3) == 0) {
        floppy = true;
        t.sectors = r.Pick<uint64_t>({720, 1440, 2400, 2880, 5760});
    } else if (t.fatBits == 12) {
        // Each style's FAT12 range ends one sector before its FAT16 range starts: 32680 and 32681
        // for DOS, 8400 and 8401 for Windows.
        t.sectors = r.Scaled(1024, dos ? 32680 : 8400);
    } else if (t.fatBits == 16) {
        t.sectors = r.Scaled(dos ? 32681 : 8401, FAT16_MOST_SECTORS);
    } else {
        t.sectors = r.Scaled(66601, MAX_SECTORS - 4096);
    }
    // Track63 is listed twice for DOS and so gets half of its draws. Floppies carry no partition
    // table.
    t.placement = floppy ? Placement::Stick
                  : dos  ? r.Pick({Placement::Track63, Placement::Track63, Placement::Mbr1MiB, Placement::Offset})
                         : r.Pick({Placement::Stick, Placement::Mbr1MiB, Placement::Gpt, Placement::Track63});
    t.start = t.placement == Placement::Stick ? 0 : t.placement == Placement::Track63 ? 63
              : t.placement == Placement::Offset ? r.Between(1, 5000) : 2048;
    const bool partitioned = t.placement != Placement::Stick && t.placement != Placement::Offset;
    // Free space follows partitions only: for Stick and Offset, ReadTruth takes the disk's end as
    // the file system's bound.
    t.diskSectors = t.start + t.sectors + (partitioned && r.Below(2) == 0 ? r.Between(1, 40000) : 0) +
                    (t.placement == Placement::Gpt ? GPT_BACKUP : 0);
    t.align = false;
    // LayoutOf reads the formatter, type and size, which are set by now. Without a layout the
    // zeros remain and RunTrial answers NotMade.
    const auto layout = LayoutOf(t);
    t.clusterSectors = layout ? static_cast<int>(layout->sectorsPerCluster) : 0;
    t.rootEntries = layout ? static_cast<int>(layout->rootEntries) : 0;
    t.reserved = layout ? static_cast<int>(layout->reserved) : 0;
}

}  // namespace

const char* FormatterName(Formatter f) {
    switch (f) {
        case Formatter::MkfsFat: return "mkfs.fat";
        case Formatter::Mformat: return "mformat";
        case Formatter::DosFormat: return "DOS FORMAT";
        case Formatter::Windows: return "Windows";
    }
    return "";
}

bool WrittenByTheTest(const Trial& t) { return t.formatter == Formatter::DosFormat || t.formatter == Formatter::Windows; }

namespace {

// Everything but DosFormat counts as Windows, so the answer means something only when
// WrittenByTheTest holds.
dos_format_layout::Style StyleOf(const Trial& t) {
    return t.formatter == Formatter::DosFormat ? dos_format_layout::Style::DosFormat : dos_format_layout::Style::Windows;
}

}  // namespace

// The layout DOS FORMAT or Windows gives the trial's file system.
std::optional<dos_format_layout::Layout> LayoutOf(const Trial& t) { return dos_format_layout::LayoutFor(StyleOf(t), t.fatBits, t.sectors); }

// The formatter's command line for the trial's file system in `image`.
std::string FormatCommand(const Trial& t, const std::string& image) {
    // The result here is a description for messages and must not reach a shell; RunTrial writes
    // these layouts through WriteLayout.
    if (WrittenByTheTest(t)) {
        const auto l = LayoutOf(t);
        if (!l) return std::string(FormatterName(t.formatter)) + " makes no FAT" + std::to_string(t.fatBits) + " of " + std::to_string(t.sectors) + " sectors";
        return std::string(FormatterName(t.formatter)) + "'s layout written into " + Quote(image) + ": FAT" + std::to_string(t.fatBits) +
               " of " + std::to_string(t.sectors) + " sectors, " + std::to_string(l->sectorsPerCluster) + " a cluster, " +
               std::to_string(l->reserved) + " reserved, " + std::to_string(l->rootEntries) + " root entries, FATs of " +
               std::to_string(l->fatSectors) + " sectors, media " + std::to_string(l->media) + ", hidden " + std::to_string(t.start);
    }
    if (t.formatter == Formatter::Mformat) {
        // mtools takes the offset in bytes: sector 63 becomes @@32256. The trial's reserved count
        // and alignment are not passed on.
        std::string c = "mformat -i " + Quote(image + "@@" + std::to_string(t.start * 512)) + " -T " +
                        std::to_string(t.sectors) + " -h 255 -s 63 -H " + std::to_string(t.start) + " -c " +
                        std::to_string(t.clusterSectors);
        if (t.fatBits == 32) c += " -F";
        else if (t.rootEntries != 0) c += " -r " + std::to_string(t.rootEntries / 16);
        return c + " ::";
    }
    // --invariant replaces the volume ID and times that would differ from run to run. The offset
    // is in sectors, but the final size is in blocks of 1024 bytes, hence the halving; DrawTrial
    // keeps the sector count even so that none is lost.
    std::string c = "mkfs.fat -F " + std::to_string(t.fatBits) + " -s " + std::to_string(t.clusterSectors) +
                    " -n QVTRIAL --invariant -h " + std::to_string(t.start) + " --offset=" + std::to_string(t.start);
    if (!t.align) c += " -a";
    if (t.reserved != 0) c += " -R " + std::to_string(t.reserved);
    if (t.rootEntries != 0 && t.fatBits != 32) c += " -r " + std::to_string(t.rootEntries);
    return c + " " + Quote(image) + " " + std::to_string(t.sectors / 2);
}

std::string PartitionCommand(const Trial& t, const std::string& image) {
    if (t.placement == Placement::Gpt)
        return "printf 'label: gpt\\nstart=" + std::to_string(t.start) + ", size=" + std::to_string(t.sectors) +
               ", type=EBD0A0A2-B9E5-4433-87C0-68B6B7C79AC7\\n' | sfdisk -q --no-reread " + Quote(image) + " >/dev/null 2>&1";
    // "true" keeps the && chain in RunTrial going when there is no table to make.
    if (t.placement != Placement::Mbr1MiB && t.placement != Placement::Track63) return "true";
    // The MBR type bytes for FAT12, FAT16 and FAT32 with LBA.
    const char* id = t.fatBits == 12 ? "1" : t.fatBits == 16 ? "6" : "c";
    return "printf 'label: dos\\nstart=" + std::to_string(t.start) + ", size=" + std::to_string(t.sectors) + ", type=" +
           id + "\\n' | sfdisk -q --no-reread " + Quote(image) + " >/dev/null 2>&1";
}

Trial DrawTrial(uint32_t seed) {
    Rng r(seed);
    Trial t;
    t.seed = seed;
    t.formatter = r.Below(4) == 0 ? Formatter::Mformat : Formatter::MkfsFat;
    t.fatBits = r.Pick({12, 16, 32});
    t.clusterSectors = 1 << r.Below(8);
    // The ranges stay clear of the limits between the types, 4085 and 65,525 clusters, because
    // reserved sectors, FATs and rounding shift the final count.
    uint64_t clusters = t.fatBits == 12 ? r.Spread(64, 4000) : t.fatBits == 16 ? r.Spread(4200, 65000) : r.Spread(66000, 2000000);
    if (t.fatBits == 12 && r.Below(4) == 0) {  // a floppy
        t.clusterSectors = r.Pick({1, 2});
        t.sectors = r.Pick<uint64_t>({720, 1440, 2400, 2880});
    } else {
        clusters = std::min<uint64_t>(clusters, MAX_SECTORS / uint64_t(t.clusterSectors));
        // The 600 sectors go towards what precedes the data. Clearing the lowest bit makes the
        // size even: 1001 clusters of one sector give 1600.
        t.sectors = (clusters * uint64_t(t.clusterSectors) + 600) & ~uint64_t{1};
    }
    // A third of the trials leave the choice to the formatter. All the other values are multiples
    // of 16 and fill whole sectors, which mformat's option needs.
    if (t.fatBits != 32 && r.Below(3) != 0) t.rootEntries = r.Below(2) == 0 ? r.Pick({112, 224, 512, 1024}) : 16 * int(1 + r.Below(96));
    // FAT32 gets at least 8, which leaves room for the backup boot sector at 6 and its FSInfo at
    // 7.
    if (r.Below(3) != 0) t.reserved = t.fatBits == 32 ? int(8 + r.Below(57)) : int(1 + r.Below(64));
    t.align = r.Below(2) == 0;
    t.placement = r.Pick({Placement::Stick, Placement::Offset, Placement::Mbr1MiB, Placement::Track63});
    t.start = t.placement == Placement::Stick ? 0 : t.placement == Placement::Mbr1MiB ? 2048
              : t.placement == Placement::Track63 ? 63 : r.Between(1, 5000);
    const bool room = (t.placement == Placement::Mbr1MiB || t.placement == Placement::Track63) && r.Below(2) == 0;
    t.diskSectors = t.start + t.sectors + (room ? r.Between(1, 40000) : 0);
    t.content = r.Pick({Content::Empty, Content::OneFile, Content::ManySmall, Content::Nested, Content::Fragmented,
                        Content::Deleted});
    // Draws added later come last, so that the draws before them keep their values; some of
    // these replace the disk those values drew, so a seed noted earlier may now draw another.
    const uint32_t kind = r.Below(8);
    // Three seeds in eight get a written layout, one DOS and two Windows. Otherwise half of the 1
    // MiB partitions turn into GPT ones, with the same start and a disk longer by the backup
    // table.
    if (kind < 3) DrawLayoutTrial(r, t, kind == 0 ? Formatter::DosFormat : Formatter::Windows);
    else if (t.placement == Placement::Mbr1MiB && r.Below(2) == 0) t.placement = Placement::Gpt, t.diskSectors += GPT_BACKUP;
    return t;
}

std::string TrialText(const Trial& t) {
    return "seed " + std::to_string(t.seed) + ": " + FormatCommand(t, "disk.img") + "; " + PlacementName(t.placement) +
           " from sector " + std::to_string(t.start) + ", disk of " + std::to_string(t.diskSectors) + " sectors; " +
           ContentName(t.content) + (t.keepBackupFsInfo ? ", the backup FSInfo kept" : "");
}

// `truth` must come from a usable boot sector: the cluster size divides below.
std::string Differences(const host::FatGeometry& g, const Truth& truth) {
    std::string d;
    const auto differs = [&](const char* what, uint64_t got, uint64_t want) {
        if (got != want) d += std::string(d.empty() ? "" : ", ") + what + " " + std::to_string(got) + " (true: " + std::to_string(want) + ")";
    };
    differs("FAT bits", uint64_t(TypeBits(g.type)), uint64_t(truth.fatBits));
    differs("first FAT", g.FatLba(0), truth.fat1);
    differs("FAT sectors", g.fatSectors, truth.fatSectors);
    differs("sectors a cluster", g.sectorsPerCluster, truth.clusterSectors);
    if (truth.fatBits != 32) differs("root entries", g.rootEntries, truth.rootEntries);
    differs("data start", g.DataLba(), truth.dataLba);
    if (truth.startKnown) differs("start", g.start, truth.start);
    // Formatters may leave a tail of less than a track after the last cluster (mkfs.fat drops
    // a partial track; with -a it may state one sector more than it was given) that no
    // sector of the disk tells from free space: the end lies between the last cluster's end
    // and the bound (the partition's end or the disk's), the clusters at least as many.
    const uint64_t end = g.start + g.sectors;
    const uint64_t shownEnd = std::min(truth.end, truth.bound);
    // The comparison guards the unsigned subtraction. With data from 100, an end at 1103 and 4
    // sectors a cluster, 250 clusters are shown, and any end from 1100 up to the bound passes.
    const uint64_t shownClusters = shownEnd > truth.dataLba ? (shownEnd - truth.dataLba) / truth.clusterSectors : 0;
    if (end < truth.dataLba + shownClusters * truth.clusterSectors || end > truth.bound) differs("end", end, truth.end);
    if (g.ClusterCount() < shownClusters) differs("clusters", g.ClusterCount(), truth.clusters);
    return d;
}

// Deletes `folder` with all it holds, so it must belong to the trial alone. The path should be
// absolute, because the make command changes to / first. Early returns carry the default verdict,
// NotMade.
Outcome RunTrial(const Trial& t, const std::string& folder) {
    const std::string image = folder + "/disk.img", files = folder + "/files";
    const std::string target = image + "@@" + std::to_string(t.start * 512);
    ContentMaker content(t, files, target);
    std::system(("rm -rf " + Quote(folder) + " && mkdir -p " + Quote(files)).c_str());
    const std::string make = "cd / && truncate -s " + std::to_string(t.diskSectors * 512) + " " + Quote(image) + " && " +
                             PartitionCommand(t, image) + (WrittenByTheTest(t) ? "" : " && " + FormatCommand(t, image) + " >/dev/null 2>&1");
    Outcome outcome;
    if (std::system(make.c_str()) != 0) return outcome;
    if (WrittenByTheTest(t)) {
        const auto layout = LayoutOf(t);
        if (!layout || !dos_format_layout::WriteLayout(image, t.start, t.sectors, *layout)) return outcome;
    }
    // The only moment for this: the formatter is done and the wipe is still to come.
    const Truth truth = ReadTruth(image, t);
    // A file system that claims to run past the disk is turned down as well.
    if (truth.fatBits == 0 || truth.end > t.diskSectors) return outcome;
    // Script writes its source files as this line is built. The parentheses put every command of
    // it under the one redirection.
    const std::string fill = "export MTOOLS_SKIP_CHECK=1 TZ=UTC; (" + content.Script(t.content) + ") >/dev/null 2>&1";
    if (std::system(fill.c_str()) != 0) return outcome;
    if (!WipeHead(image, t)) return outcome;

    host::DiskStack disk;
    host::StorageError error;
    if (!disk.Open(image, 0, error)) return {Verdict::NotMade, host::StorageErrorText(error)};
    const int32_t fat1 = static_cast<int32_t>(truth.fat1), size = static_cast<int32_t>(truth.fatSectors);
    // The second FAT follows directly on the first. Type, cluster size and data start are not
    // passed in; they are what the inference has to find.
    const std::vector<host::FileSystemFinding> found =
        host::FindFileSystems(disk, {{fat1, fat1 + size, size, size, 0, 0, true, true}});
    if (found.size() != 1) return {Verdict::Wrong, "no finding for the FAT"};
    const host::FileSystemFinding& f = found[0];
    outcome.detail = FindingText(f);
    // A geometry is a definite answer and is judged right or wrong; without one the inference has
    // refused, and only its candidates are checked.
    if (f.geometry) {
        const std::string d = Differences(*f.geometry, truth);
        outcome.verdict = d.empty() ? Verdict::Right : Verdict::Wrong;
        if (!d.empty()) outcome.detail = d + "\n" + outcome.detail;
        return outcome;
    }
    const bool listed = std::any_of(f.candidates.begin(), f.candidates.end(),
                                    [&](const host::FatGeometry& c) { return IsCandidate(c, truth); });
    outcome.verdict = listed ? Verdict::RefusedWithTruth : Verdict::RefusedWithoutTruth;
    return outcome;
}

std::string KindText(const Trial& t) { return std::string(FormatterName(t.formatter)) + ", " + PlacementName(t.placement); }

const char* VerdictName(Verdict v) {
    switch (v) {
        case Verdict::Right: return "right";
        case Verdict::RefusedWithTruth: return "refused, the truth among the candidates";
        case Verdict::RefusedWithoutTruth: return "refused without the truth";
        case Verdict::Wrong: return "wrong";
        // Also the verdict when partitioning, filling, wiping or opening the image failed, or when
        // ReadTruth turned the boot sector down.
        case Verdict::NotMade: return "not made (the formatter refused)";
    }
    return "";
}

}  // namespace geometry_trials
