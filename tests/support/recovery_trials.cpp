/*
 * Draws a disk from a seed, formats and fills it, damages it, runs the program's recovery on it
 * and judges each file against what mtools read beforehand. DrawCase fixes the layout and damage,
 * RunCase carries one case through, and RunCases spreads a range of seeds over threads and adds up
 * a Tally that TallyText prints. The order inside RunCase matters: mtools needs the boot sector,
 * so the files and the oracle come before the damage, and the boot sector is wiped last. Random
 * draws come from generators seeded by the case, so a seed printed with a fault leads back to its
 * disk.
 */
#include "recovery_trials.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "dos_format_layout.h"

namespace recovery_trials {

namespace {

using geometry_trials::Formatter;
using geometry_trials::Placement;
using geometry_trials::Trial;
using geometry_trials::FormatCommand;
using geometry_trials::FormatterName;
using geometry_trials::LayoutOf;
using geometry_trials::PartitionCommand;
using geometry_trials::WrittenByTheTest;

// Takes effect through Size(), which gives one file at most a sixteenth of the budget: 4 MiB / 16
// = 256 KiB.
constexpr uint64_t CONTENT_BYTES = 4 << 20;  // what the files hold at most, to keep a case quick

// Draws that are the same on every platform (the standard's distributions are not).
class Rng {
public:
    explicit Rng(uint32_t seed) : engine_(seed) {}
    // A bound of 0 gives 0 without a draw, which also keeps the modulo from dividing by zero.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(engine_() % n); }
    uint64_t Below64(uint64_t n) { return n == 0 ? 0 : (uint64_t{engine_()} << 32 | engine_()) % n; }

private:
    std::mt19937 engine_;
};

// A quote inside the text closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `out` has its full size, zero-filled, before the image is opened. A read that ends early, as
// past the end of the image, counts as failed.
bool ReadSectors(const std::string& image, uint64_t lba, uint32_t count, std::vector<uint8_t>& out) {
    out.assign(size_t{count} * 512, 0);
    const int fd = open(image.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool read = pread(fd, out.data(), out.size(), static_cast<off_t>(lba * 512)) == static_cast<ssize_t>(out.size());
    close(fd);
    return read;
}

bool ZeroSectors(const std::string& image, uint64_t lba, uint32_t count) {
    const std::vector<uint8_t> zero(size_t{count} * 512, 0);
    const int fd = open(image.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool written = pwrite(fd, zero.data(), zero.size(), static_cast<off_t>(lba * 512)) == static_cast<ssize_t>(zero.size());
    // close comes first in the expression so that the descriptor is released even when the write
    // failed, and its own error counts as a failed write.
    return close(fd) == 0 && written;
}

// Little-endian, for up to 4 bytes; the caller makes sure that at + bytes lies within `s`.
uint32_t Field(const std::vector<uint8_t>& s, size_t at, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = bytes; i-- > 0;) v = v << 8 | s[at + i];
    return v;
}

// The file system as the formatter's boot sector states it, read field by field.
struct Layout {
    // The other members keep their zeros then, so callers must test this one before they use them.
    int fatBits = 0;  // 0: no boot sector of a FAT with two copies
    // Both are counted from the start of the disk, not of the partition, and can go straight to
    // ReadSectors.
    uint64_t fat1 = 0, dataLba = 0;
    uint32_t fatSectors = 0, clusterSectors = 0, clusters = 0;
    uint32_t fsInfo = 0, backup = 0;  // FAT32, from the start
};

Layout ReadLayout(const std::string& image, uint64_t start) {
    std::vector<uint8_t> s;
    Layout l;
    // A cluster size of 0 would divide by zero below, and the data area is worked out for exactly
    // two FAT copies.
    if (!ReadSectors(image, start, 1, s) || s[510] != 0x55 || s[511] != 0xAA || s[13] == 0 || s[16] != 2) return l;
    const uint32_t total16 = Field(s, 19, 2), fat16 = Field(s, 22, 2), rootEntries = Field(s, 17, 2);
    const uint64_t total = total16 != 0 ? total16 : Field(s, 32, 4);
    l.fatSectors = fat16 != 0 ? fat16 : Field(s, 36, 4);
    l.clusterSectors = s[13];
    l.fat1 = start + Field(s, 14, 2);
    // The root folder is rounded up to whole sectors: 512 entries of 32 bytes are 16384 bytes, 32
    // sectors. FAT32 states 0 entries, and the term vanishes.
    l.dataLba = l.fat1 + 2 * uint64_t{l.fatSectors} + (rootEntries * 32 + 511) / 512;
    l.clusters = static_cast<uint32_t>((start + total - l.dataLba) / l.clusterSectors);
    // A 16-bit FAT size of 0 marks FAT32. Between the other two the cluster count decides: 4084
    // clusters are still FAT12, 4085 are FAT16.
    l.fatBits = fat16 == 0 ? 32 : l.clusters < 4085 ? 12 : 16;
    if (l.fatBits == 32) {
        l.fsInfo = Field(s, 48, 2);
        l.backup = Field(s, 50, 2);
    }
    return l;
}

// Gives 0, the value of a free cluster, for an entry that would lie past the end of `fat`.
uint32_t FatEntry(const std::vector<uint8_t>& fat, int bits, uint32_t n) {
    if (bits == 12) {
        // Two entries share three bytes. Entry 2 starts at byte 3 and takes the low 12 bits of the
        // pair there; entry 3 starts at byte 4 and takes the high 12.
        const size_t at = n + n / 2;
        if (at + 1 >= fat.size()) return 0;
        const uint32_t pair = fat[at] | uint32_t{fat[at + 1]} << 8;
        return n % 2 == 0 ? pair & 0xFFF : pair >> 4;
    }
    const size_t bytes = bits / 8, at = size_t{n} * bytes;
    if (at + bytes > fat.size()) return 0;
    // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
    return Field(fat, at, bytes) & (bits == 32 ? 0x0FFFFFFFu : 0xFFFFu);
}

// Files of seeded bytes under `dir` and the mtools commands that put them on the disk:
// short, lower-case and long names, folders nested and wide, a folder grown after others
// (its clusters apart), a fragmented file, an empty one, one of whole clusters, a deleted
// file and folder. A command that fails (a full root folder) leaves what the disk then
// holds, which is what the oracle copies.
class Content {
public:
    // The seed is mixed with a constant of its own, so these draws do not repeat those of DrawCase
    // or DoDamage, which start from the same seed with other constants.
    Content(uint32_t seed, uint64_t clusterBytes, uint64_t fsBytes, const std::string& dir, const std::string& target)
        : rng_(seed ^ 0xB17E5u), clusterBytes_(clusterBytes), dir_(dir), at_("-i " + Quote(target)) {
        budget_ = std::min(fsBytes / 4, CONTENT_BYTES);
    }

    // Writes the source files to the host at once but only returns the mtools commands, for the
    // caller to run. Sizes, counts and bytes come from one generator in this order, so a draw
    // added or moved changes what later files a given seed gets.
    std::string Script() {
        std::vector<std::string> s;
        // EXACT.BIN fills 1 to 3 clusters to the last byte, the edge case where a chain one
        // cluster too long or too short would show.
        s.push_back(Copy({File("ONE.BIN", Size(3)), File("lower.txt", Size(1)), File("Mixed Case Name.dat", Size(2)),
                          File("EMPTY.TXT", 0), File("EXACT.BIN", clusterBytes_ * (1 + rng_.Below(3)))},
                         "::"));
        // mmd creates the folders in the order given, so a parent must stand before its children.
        s.push_back(Mkdir({"Docs", "Docs/Deep", "Docs/Deep/Deeper", "Docs/Deep/Deeper/Deepest Folder", "Wide", "Grown", "Old"}));
        // Only one file now; the rest follow after other files have taken clusters. Each later
        // name takes two entries, 64 bytes, so 69 files need 4416 bytes: more than a small cluster
        // holds, though not more than a large one.
        s.push_back(Copy({File("Grown first.txt", Size(1))}, "::/Grown"));
        for (const char* folder : {"Docs", "Docs/Deep", "Docs/Deep/Deeper", "Docs/Deep/Deeper/Deepest Folder"}) {
            std::vector<std::string> files;
            for (uint32_t i = 0, n = 1 + rng_.Below(4); i < n; ++i)
                files.push_back(File("file " + std::to_string(count_) + (i % 2 == 0 ? ".dat" : ".TXT"), Size(6)));
            s.push_back(Copy(files, std::string("::/") + folder));
        }
        std::vector<std::string> wide;
        for (uint32_t i = 0, n = 20 + rng_.Below(80); i < n; ++i)
            wide.push_back(File("W" + std::to_string(i) + (i % 3 == 0 ? " with a long name.txt" : ".TXT"), 1 + rng_.Below(2000)));
        s.push_back(Copy(wide, "::/Wide"));
        // Deleting B leaves a hole between A and C. A longer file that starts in that hole has to
        // go on somewhere beyond C.
        s.push_back(Copy({File("A.BIN", Size(2)), File("B.BIN", Size(2)), File("C.BIN", Size(2))}, "::"));
        s.push_back("mdel " + at_ + " ::/B.BIN");
        s.push_back(Copy({File("Fragmented file.bin", Size(12))}, "::"));
        s.push_back(Copy({File("O1.BIN", Size(2)), File("O2.BIN", Size(2))}, "::/Old"));
        s.push_back(Copy({File("GONE.BIN", Size(2))}, "::"));
        std::vector<std::string> grown;
        for (uint32_t i = 0, n = 10 + rng_.Below(60); i < n; ++i) grown.push_back(File("Grown " + std::to_string(i) + ".txt", 1 + rng_.Below(700)));
        s.push_back(Copy(grown, "::/Grown"));
        // GONE.BIN and the folder Old go this late so that just one more copy can reuse their
        // clusters; most of what they held may still lie on the disk.
        s.push_back("mdel " + at_ + " ::/GONE.BIN");
        s.push_back("mdeltree " + at_ + " ::/Old");
        s.push_back(Copy({File("Last and longest name of them all.bin", Size(4))}, "::"));
        // Joined with semicolons, not &&, so a command that fails does not keep the later ones
        // from running.
        std::string script;
        for (const std::string& c : s) {
            script += c;
            script += " >/dev/null 2>&1; ";
        }
        return script;
    }

private:
    // A size of up to `clusters` clusters, within the budget.
    uint64_t Size(uint32_t clusters) {
        // With clusters of 2048 bytes Size(3) draws from 1 to 6144. With 32 KiB clusters Size(12)
        // would reach 393216 and is held to 262144 by a full budget. The result is never 0; an
        // empty file is asked for by name.
        const uint64_t most = std::max<uint64_t>(1, std::min<uint64_t>(clusters * clusterBytes_, budget_ / 16));
        return 1 + rng_.Below64(most);
    }
    // Each file gets a numbered host folder to itself, so equal names cannot collide there while
    // mcopy still sees the plain name. Returns the host path, which Copy puts on the command line.
    std::string File(const std::string& name, uint64_t size) {
        ++count_;
        const std::string folder = dir_ + "/" + std::to_string(count_);
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name;
        std::vector<char> bytes(static_cast<size_t>(size));
        for (char& b : bytes) b = static_cast<char>(rng_.Below(256));
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Copy(const std::vector<std::string>& files, const std::string& to) {
        // With -o mcopy overwrites without asking; a question would have nobody to answer it.
        std::string s = "mcopy -o " + at_;
        for (const std::string& f : files) s += " " + Quote(f);
        return s + " " + Quote(to);
    }
    std::string Mkdir(const std::vector<std::string>& folders) {
        std::string s = "mmd " + at_;
        for (const std::string& f : folders) s += " " + Quote("::/" + f);
        return s;
    }

    Rng rng_;
    uint64_t clusterBytes_, budget_ = 0;
    std::string dir_, at_;
    int count_ = 0;
};

// What the damage did: the sectors a mapfile names unreadable.
struct Damaged {
    // False makes RunCase give the disk up as not made.
    bool done = false;
    // Sector numbers on the whole disk. As a set it merges ranges that overlap and lists them in
    // ascending order.
    std::set<uint64_t> unreadable;
    std::string text;  // which sectors
};

// `count` must be at least 1. The second number is the last sector itself: 3 from 5 on are
// "sectors 5-7".
std::string Sectors(uint64_t from, uint64_t count) {
    return count == 1 ? "sector " + std::to_string(from) : "sectors " + std::to_string(from) + "-" + std::to_string(from + count - 1);
}

// The allocated clusters of FAT copy 1.
std::vector<uint32_t> Allocated(const std::string& image, const Layout& l) {
    std::vector<uint8_t> fat;
    std::vector<uint32_t> used;
    if (!ReadSectors(image, l.fat1, l.fatSectors, fat)) return used;
    // Entries 0 and 1 belong to no cluster, so the clusters are numbered 2 to clusters + 1.
    for (uint32_t c = 2; c < l.clusters + 2; ++c)
        if (FatEntry(fat, l.fatBits, c) != 0) used.push_back(c);
    return used;
}

// The sectors of FAT copy `copy` that hold anything.
std::vector<uint32_t> FatSectorsInUse(const std::string& image, const Layout& l, uint32_t copy) {
    // The numbers returned count from the start of the copy asked for, not from the start of the
    // disk.
    std::vector<uint8_t> fat;
    std::vector<uint32_t> used;
    if (!ReadSectors(image, l.fat1 + uint64_t{copy} * l.fatSectors, l.fatSectors, fat)) return used;
    for (uint32_t s = 0; s < l.fatSectors; ++s)
        if (std::any_of(fat.begin() + s * 512, fat.begin() + (s + 1) * 512, [](uint8_t b) { return b != 0; })) used.push_back(s);
    return used;
}

// Works from the layout read earlier and its own seeded draws, so the same case damages the same
// sectors each time. It must run after the files are on the disk, since it picks among the sectors
// and clusters in use.
Damaged DoDamage(const Case& c, const std::string& image, const Layout& l) {
    Rng rng(c.trial.seed ^ 0xDA3A6Eu);
    Damaged d;
    switch (c.damage) {
        case Damage::None: return d.done = true, d;
        case Damage::FatCopyZeroed:
        case Damage::FatHeadZeroed: {
            const uint32_t copy = rng.Below(2);
            std::vector<uint32_t> used = FatSectorsInUse(image, l, copy);
            // Sector 0 of a copy holds its signature and has a damage kind of its own,
            // FatHeadZeroed.
            if (c.damage == Damage::FatCopyZeroed) used.erase(std::remove(used.begin(), used.end(), 0u), used.end());
            // A FAT with nothing to hit beyond its first sector still counts as a case, and the
            // text says that nothing was done.
            if (used.empty()) return d.done = true, d.text = "nothing: the FAT has one sector in use", d;
            const uint32_t from = c.damage == Damage::FatHeadZeroed ? 0 : used[rng.Below(static_cast<uint32_t>(used.size()))];
            // Cut at the end of the copy, so that zeros meant for one copy do not run on into what
            // follows: from sector 7 of 9, at most 2.
            const uint32_t count = std::min(1 + rng.Below(4), l.fatSectors - from);
            d.done = ZeroSectors(image, l.fat1 + uint64_t{copy} * l.fatSectors + from, count);
            d.text = "copy " + std::to_string(copy + 1) + "'s " + Sectors(from, count);
            return d;
        }
        case Damage::FatSectorLost: {
            // Looking at copy 1 is enough, as both copies are equal at this point. The same sector
            // then goes in both, so no copy is left to supply its links.
            std::vector<uint32_t> used = FatSectorsInUse(image, l, 0);
            used.erase(std::remove(used.begin(), used.end(), 0u), used.end());
            if (used.empty()) return d.done = true, d.text = "nothing: the FAT has one sector in use", d;
            const uint32_t at = used[rng.Below(static_cast<uint32_t>(used.size()))];
            d.done = ZeroSectors(image, l.fat1 + at, 1) && ZeroSectors(image, l.fat1 + l.fatSectors + at, 1);
            d.text = "the FAT's " + Sectors(at, 1);
            return d;
        }
        case Damage::UnreadableData: {
            const std::vector<uint32_t> used = Allocated(image, l);
            if (used.empty()) return d;
            for (uint32_t i = 0, n = 1 + rng.Below(3); i < n; ++i) {
                const uint32_t cluster = used[rng.Below(static_cast<uint32_t>(used.size()))];
                const uint32_t from = rng.Below(l.clusterSectors);
                // The range stays within one cluster, though a later round may draw the same
                // cluster again.
                const uint32_t count = std::min(1 + rng.Below(4), l.clusterSectors - from);
                // Clusters count from 2: cluster 5 with 4 sectors each, from sector 1 on, begins
                // at dataLba + 3 * 4 + 1 = dataLba + 13.
                for (uint32_t s = 0; s < count; ++s) d.unreadable.insert(l.dataLba + uint64_t{cluster - 2} * l.clusterSectors + from + s);
            }
            d.done = true;
            for (uint64_t lba : d.unreadable) {
                // ZeroSectors stands left of the && so that a failure on one sector does not skip
                // the rest.
                d.done = ZeroSectors(image, lba, 1) && d.done;  // as ddrescue fills them
                d.text += (d.text.empty() ? "" : ", ") + std::to_string(lba);
            }
            return d;
        }
    }
    return d;
}

// Takes away what states the file system's geometry outright, so the program has to work it out
// from the rest. On FAT32 that includes the FSInfo sector, the backup boot sector and the sector
// after it.
bool WipeHead(const std::string& image, uint64_t start, const Layout& l) {
    bool wiped = ZeroSectors(image, start, 1);
    if (l.fatBits == 32)
        for (uint32_t at : {l.fsInfo, l.backup, l.backup + 1})
            if (at != 0 && at != 0xFFFF) wiped = ZeroSectors(image, start + at, 1) && wiped;
    return wiped;
}

// The mapfile ddrescuelog makes of the unreadable sectors over the whole disk.
bool WriteMapfile(const std::string& map, const std::set<uint64_t>& unreadable, uint64_t diskSectors, const std::string& folder) {
    const std::string list = folder + "/unreadable.list";
    {
        // The inner block closes the stream, so the list is complete on disk before ddrescuelog
        // reads it.
        std::ofstream out(list);
        for (uint64_t lba : unreadable) out << lba << "\n";
    }
    // The two signs give the state of the blocks listed and of all others: - for a bad sector, +
    // for one that was read. With -b512 the numbers in the list are sectors.
    return Shell("ddrescuelog -q -f -b512 -s " + std::to_string(diskSectors * 512) + " --create-mapfile=-+ " + Quote(map) + " < " +
                 Quote(list));
}

// Every regular file under `top`, by its path from there.
std::map<std::string, std::string> FilesUnder(const std::string& top) {
    // Folders are walked but not listed, so an empty one plays no part in the judging. A `top`
    // that cannot be opened gives an empty map.
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(top, error); !error && it != std::filesystem::end(it);
         it.increment(error))
        if (it->is_regular_file()) files[std::filesystem::relative(it->path(), top).string()] = it->path().string();
    return files;
}

struct Run {
    // Stays -1 when the shell did not exit normally, which JudgeRun counts as a fault like any
    // code but 0 and 1.
    int code = -1;
    std::string err;
    nlohmann::json report;
};

Run RunProgram(const std::string& program, bool deep, const std::string& image, const std::string& map, const std::string& out) {
    // Report and error text lie beside the output folder, not in it, so they do not mix with
    // recovered files.
    const std::string json = out + ".json", err = out + ".err";
    // The command runs from /, so the paths handed in must be absolute. A run that takes more than
    // 600 seconds is killed, and its exit code then shows up as a fault.
    std::string command = "cd / && TZ=UTC timeout -s KILL 600 " + Quote(program) + (deep ? " --deep" : "") + " --recover " + Quote(out) +
                          " --json " + Quote(json) + " --disk " + Quote(image);
    if (!map.empty()) command += " --mapfile " + Quote(map);
    // The 1 stands apart from the >, so the shell hands it to the program as its last argument;
    // the redirections come after it.
    command += " 1 >/dev/null 2>" + Quote(err);
    const int status = std::system(command.c_str());
    Run run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(err);
    // Parsed without exceptions: a missing or broken report becomes a discarded value, which
    // FileSystemAt answers with null.
    run.report = nlohmann::json::parse(ReadFile(json), nullptr, false);
    return run;
}

// The FAT row of copy 1 at `fat1` with its file system, or null.
const nlohmann::json* FileSystemAt(const nlohmann::json& report, uint64_t fat1) {
    // The pointer returned points into `report` and is good only as long as that lives.
    if (report.is_discarded() || !report.contains("quorvan")) return nullptr;
    for (const auto& row : report["quorvan"]["fats"])
        if (row["copy1"]["lba"] == fat1 && row.contains("filesystem") && row["filesystem"].is_object()) return &row["filesystem"];
    return nullptr;
}

// Whether `file`'s bytes equal `want` outside its unreadable byte ranges, zeros inside them.
bool MatchesOutsideUnreadable(const std::string& got, const std::string& want, const nlohmann::json& ranges) {
    if (got.size() != want.size()) return false;
    // Ranges are half-open byte offsets in the file: 512 to 1024 marks bytes 512 to 1023. Whatever
    // reaches past the end of the file is ignored.
    std::vector<bool> lost(got.size(), false);
    for (const auto& r : ranges)
        for (uint64_t at = r[0]; at < r[1] && at < got.size(); ++at) lost[at] = true;
    for (size_t i = 0; i < got.size(); ++i)
        if (lost[i] ? got[i] != 0 : got[i] != want[i]) return false;
    return true;
}

class Judge {
public:
    // Keeps references to the oracle and the judgement, so both must outlive it. Verdicts and
    // faults go straight into `j`.
    Judge(const std::map<std::string, std::string>& oracle, const std::string& out, RunJudgement& j) : oracle_(oracle), out_(out), j_(j) {}

    void All(FileVerdict v) {
        // One verdict for each file of the oracle, so that a disk refused or not found weighs as
        // much in the tally as one recovered.
        j_.files[static_cast<size_t>(v)] += oracle_.size();
    }

    // The files of a file system recovered: each intact one against mtools' bytes, each
    // file of mtools out or named.
    void Recovered(const nlohmann::json& recovery) {
        // Keyed by the path as mtools has it, with pointers into `recovery`, whose entries keep
        // the full path needed to open the output.
        std::map<std::string, const nlohmann::json*> listed;
        for (const auto& f : recovery["files"]) {
            if (f["deleted"] == true) continue;
            const std::string path = f["path"];
            const size_t slash = path.find('/');
            // Drops the first folder of the path, which the oracle does not have: "X/Docs/a.txt"
            // is looked up as "Docs/a.txt".
            listed[slash == std::string::npos ? path : path.substr(slash + 1)] = &f;
        }
        std::vector<std::string> leftOut;
        for (const auto& l : recovery["left_out"]) leftOut.push_back(l["path"]);
        // A file at a path mtools did not see is judged only where it claims to be whole: intact
        // and not marked (one read from its short entry, its long name lost, says so).
        for (const auto& [path, f] : listed) {
            if ((*f)["state"] != "intact" || (*f)["marked"] == true || oracle_.count(path) != 0) continue;
            // This file is not in the oracle, so the verdicts of a run can add up to more than the
            // oracle holds.
            Count(FileVerdict::IntactWrong);
            Fault(path + ": intact, but mtools saw no such file");
        }
        for (const auto& [path, at] : oracle_) {
            const auto it = listed.find(path);
            if (it == listed.end()) {
                // A folder named as left out (the root's path is "") names what it held.
                const bool named = std::any_of(leftOut.begin(), leftOut.end(),
                                               [&](const std::string& l) { return l.empty() || path.rfind(l + "/", 0) == 0; });
                // The slash added to the folder's name keeps a left-out "Docs" from covering
                // "Docs2/a.txt".
                Count(named ? FileVerdict::Marked : FileVerdict::Missing);
                if (!named) Fault(path + ": mtools saw it; neither recovered nor named");
                continue;
            }
            const nlohmann::json& f = *it->second;
            const std::string got = ReadFile(out_ + "/" + f["path"].get<std::string>()), want = ReadFile(at);
            if (f["state"] == "intact") {
                Count(got == want ? FileVerdict::IntactRight : FileVerdict::IntactWrong);
                if (got != want) Fault(path + ": intact, but " + Differ(got, want));
                continue;
            }
            // A file the program itself calls damaged counts as marked whatever its bytes are.
            // Only the state "unreadable sectors" makes a claim that can be checked: right outside
            // the ranges, zeros inside.
            Count(FileVerdict::Marked);
            if (f["state"] == "unreadable sectors" && !MatchesOutsideUnreadable(got, want, f["unreadable_bytes"]))
                Fault(path + ": unreadable sectors, but other bytes outside the ranges named: " + f["unreadable_bytes"].dump());
        }
    }

    void Fault(const std::string& what) { j_.faults.push_back(what); }

private:
    void Count(FileVerdict v) { ++j_.files[static_cast<size_t>(v)]; }
    static std::string Differ(const std::string& got, const std::string& want) {
        // Sizes are compared first because std::mismatch below is given no end for `want` and
        // would read past a shorter one.
        if (got.size() != want.size()) return std::to_string(got.size()) + " bytes, not " + std::to_string(want.size());
        const size_t at = static_cast<size_t>(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
        return "other bytes from byte " + std::to_string(at) + " on";
    }

    const std::map<std::string, std::string>& oracle_;
    std::string out_;
    RunJudgement& j_;
};

// Errors from the sanitizers and odd exit codes are faults whatever became of the files, so they
// are looked at before the report is.
RunJudgement JudgeRun(const Run& run, const Layout& l, const std::map<std::string, std::string>& oracle, const std::string& out) {
    RunJudgement j;
    Judge judge(oracle, out, j);
    if (run.err.find("AddressSanitizer") != std::string::npos || run.err.find("runtime error:") != std::string::npos)
        judge.Fault("the sanitizers: " + run.err.substr(0, 2000));
    if (run.code != 0 && run.code != 1) judge.Fault("exit code " + std::to_string(run.code) + ": " + run.err.substr(0, 2000));
    const nlohmann::json* fs = FileSystemAt(run.report, l.fat1);
    if (fs == nullptr) return judge.All(FileVerdict::NotFound), j;  // the scan's rules: counted, no fault of the recovery
    // The report must have this key, be it null: on a const value nlohmann's operator[] cannot add
    // a missing one.
    const nlohmann::json& recovery = (*fs)["recovery"];
    // The order matters: "error" may be looked up only once `recovery` is known to be an object.
    const bool refused = (*fs)["pinned_down"] != true || !recovery.is_object() || !recovery["error"].is_null();
    if (refused) {
        judge.All(FileVerdict::Refused);
        if (run.code != 1) judge.Fault("refused, yet exit code " + std::to_string(run.code));
        return j;
    }
    judge.Recovered(recovery);
    return j;
}

// Uses the FAT type found on the disk, not the one the trial asked for.
std::string KindOf(const Case& c, const Layout& l) {
    return std::string(FormatterName(c.trial.formatter)) + " FAT" + std::to_string(l.fatBits);
}

}  // namespace

// The same seed with another `maxSectors` can give a smaller disk, but the same kind of damage.
// `maxSectors` must be above 600, as that is subtracted without a sign.
Case DrawCase(uint32_t seed, uint64_t maxSectors) {
    Case c;
    c.trial = geometry_trials::DrawTrial(seed);
    Trial& t = c.trial;
    if (t.sectors > maxSectors) {
        // The sectors behind the file system, kept as they are when it shrinks.
        const uint64_t room = t.diskSectors - t.start - t.sectors;
        // Clusters to keep so that the smaller disk does not fall into another FAT type: FAT16
        // needs 4085 and FAT32 65525, with a little to spare.
        const uint64_t least = t.fatBits == 12 ? 64 : t.fatBits == 16 ? 4200 : 66000;
        while (t.clusterSectors > 1 && (maxSectors - 600) / uint64_t(t.clusterSectors) < least) t.clusterSectors /= 2;
        // With 100000 sectors at most, FAT16 and 32 sectors a cluster, 99400 / 32 = 3106 is below
        // 4200, so the cluster is halved to 16. That gives 6212 clusters, and 6212 * 16 + 600 =
        // 99992 sectors. The mask keeps the number even.
        t.sectors = ((maxSectors - 600) / uint64_t(t.clusterSectors) * uint64_t(t.clusterSectors) + 600) & ~uint64_t{1};
        t.diskSectors = t.start + t.sectors + room;
    }
    Rng rng(seed ^ 0xCA5Eu);
    // The 5 is the number of damage kinds; a new kind is not drawn until it is raised, and raising
    // it changes the damage that existing seeds get.
    c.damage = static_cast<Damage>(rng.Below(5));
    return c;
}

std::string CaseText(const Case& c) {
    const Trial& t = c.trial;
    const char* placement = t.placement == Placement::Stick     ? "stick"
                            : t.placement == Placement::Offset  ? "offset"
                            : t.placement == Placement::Mbr1MiB ? "mbr-1MiB"
                            : t.placement == Placement::Gpt     ? "gpt-1MiB"
                                                                : "mbr-63";
    // The command is shown with a fixed image name, so the text does not depend on the worker's
    // folder.
    return "seed " + std::to_string(t.seed) + ": " + FormatCommand(t, "disk.img") + "; " + placement + " from sector " +
           std::to_string(t.start) + ", disk of " + std::to_string(t.diskSectors) + " sectors; damage: " + DamageName(c.damage);
}

// The name is also the key of Tally::byDamage, so two kinds with the same name would be added
// together.
const char* DamageName(Damage d) {
    switch (d) {
        case Damage::None: return "none";
        case Damage::FatCopyZeroed: return "sectors of one FAT copy zeroed";
        case Damage::FatSectorLost: return "one FAT sector zeroed in both copies";
        case Damage::FatHeadZeroed: return "the head of one FAT copy zeroed";
        case Damage::UnreadableData: return "data sectors unreadable (mapfile)";
    }
    return "";
}

const char* FileVerdictName(FileVerdict v) {
    switch (v) {
        case FileVerdict::IntactRight: return "intact and right";
        case FileVerdict::IntactWrong: return "intact but wrong";
        case FileVerdict::Marked: return "marked";
        case FileVerdict::Refused: return "refused";
        case FileVerdict::NotFound: return "not found";
        case FileVerdict::Missing: return "missing";
    }
    return "";
}

// Deletes `folder` and all it holds before it starts. Each early return leaves `made` false, and
// RunCases then counts the disk as not made and judges nothing.
CaseResult RunCase(const Case& c, const std::string& folder, const std::string& program) {
    const Trial& t = c.trial;
    const std::string image = folder + "/disk.img", target = image + "@@" + std::to_string(t.start * 512);
    const std::string oracle = folder + "/oracle";
    CaseResult result;
    Shell("rm -rf " + Quote(folder) + " && mkdir -p " + Quote(folder + "/files") + " " + Quote(oracle));
    const std::string disk = "cd / && truncate -s " + std::to_string(t.diskSectors * 512) + " " + Quote(image) + " && " +
                             PartitionCommand(t, image);
    // Some layouts are written by the test's own code instead of a formatter command; the image
    // and its partition table are made the same way for both.
    if (WrittenByTheTest(t)) {
        const auto layout = LayoutOf(t);
        if (!layout || !Shell(disk) || !dos_format_layout::WriteLayout(image, t.start, t.sectors, *layout)) return result;
    } else if (!Shell(disk + " && " + FormatCommand(t, image) + " >/dev/null 2>&1")) {
        return result;
    }
    const Layout l = ReadLayout(image, t.start);
    // Drops a disk without a usable boot sector, or one whose data area would begin at or past the
    // end of the partition.
    if (l.fatBits == 0 || l.dataLba >= t.start + t.sectors) return result;
    Content content(t.seed, uint64_t{l.clusterSectors} * 512, t.sectors * 512, folder + "/files", target);
    // The result is not looked at: a copy may fail on a full disk, and the oracle is read from
    // whatever arrived.
    Shell("export MTOOLS_SKIP_CHECK=1 TZ=UTC; " + content.Script());
    // The oracle: what mtools reads while the boot sector is whole, before any damage.
    Shell("MTOOLS_SKIP_CHECK=1 mcopy -s -n -i " + Quote(target) + " '::*' " + Quote(oracle + "/") + " >/dev/null 2>&1");
    const Damaged damaged = DoDamage(c, image, l);
    // Only now may the boot sector go, as mtools has finished with the disk. DoDamage does not
    // need it, since it has the layout in `l`.
    if (!damaged.done || !WipeHead(image, t.start, l)) return result;
    std::string map;
    if (!damaged.unreadable.empty()) {
        map = folder + "/disk.map";
        if (!WriteMapfile(map, damaged.unreadable, t.diskSectors, folder)) return result;
    }
    result.made = true;
    result.kind = KindOf(c, l);
    result.damage = damaged.text;
    const std::map<std::string, std::string> files = FilesUnder(oracle);
    // Both scans read the same damaged image and are judged against the same oracle, each with an
    // output folder of its own.
    for (const bool deep : {true, false}) {
        const std::string out = folder + (deep ? "/out-deep" : "/out-plain");
        const Run run = RunProgram(program, deep, image, map, out);
        (deep ? result.deep : result.plain) = JudgeRun(run, l, files, out);
    }
    return result;
}

// `jobs` of 0 still gives one worker. Each worker reuses one folder, which RunCase empties, so
// with `keep` what remains is the last case of each worker. The listed cases and faults stand in
// the order they finished, not by seed.
Tally RunCases(uint32_t first, uint32_t count, unsigned jobs, uint64_t maxSectors, const std::string& scratch,
               const std::string& program, bool keep) {
    Tally tally;
    std::mutex lock;
    // Hands each index to exactly one worker, so a slow case holds up only its own thread.
    std::atomic<uint32_t> next{0};
    std::vector<std::thread> workers;
    // `w` is captured by value because the loop goes on changing it while the threads run.
    for (unsigned w = 0; w < std::max(1u, jobs); ++w)
        workers.emplace_back([&, w] {
            const std::string folder = scratch + "/case" + std::to_string(w);
            for (uint32_t i = next++; i < count; i = next++) {
                const Case c = DrawCase(first + i, maxSectors);
                const CaseResult r = RunCase(c, folder, program);
                // Taken after the case has run, so the threads wait for each other only while
                // adding up.
                const std::lock_guard<std::mutex> hold(lock);
                if (!r.made) {
                    ++tally.notMade;
                    continue;
                }
                ++tally.made;
                for (const bool deep : {true, false}) {
                    const RunJudgement& j = deep ? r.deep : r.plain;
                    // Index 0 of the tally's tables is the --deep scan and 1 the default one;
                    // TallyText relies on the same order.
                    const size_t scan = deep ? 0 : 1;
                    // Each case goes into both tables, once by formatter and FAT type and once by
                    // damage.
                    for (Counts* counts : {&tally.byKind[scan][r.kind], &tally.byDamage[scan][DamageName(c.damage)]})
                        for (size_t v = 0; v < FILE_VERDICTS; ++v) (*counts)[v] += j.files[v];
                    for (const std::string& f : j.faults)
                        tally.faults.push_back(CaseText(c) + " (" + r.damage + ")" + (deep ? " (--deep)" : " (default scan)") + ": " + f);
                }
                std::string line = CaseText(c) + " (" + r.damage + ")";
                for (const bool deep : {true, false}) {
                    line += deep ? "\n  --deep:" : "\n  default scan:";
                    for (size_t v = 0; v < FILE_VERDICTS; ++v)
                        if ((deep ? r.deep : r.plain).files[v] != 0)
                            line += " " + std::to_string((deep ? r.deep : r.plain).files[v]) + " " + FileVerdictName(static_cast<FileVerdict>(v)) + ";";
                }
                tally.cases.push_back(line);
            }
            if (!keep) Shell("rm -rf " + Quote(folder));
        });
    // The workers use `tally`, `lock` and `next` by reference, so all must have ended before this
    // function returns.
    for (std::thread& w : workers) w.join();
    return tally;
}

std::string TallyText(const Tally& tally) {
    std::string text;
    const auto line = [&](const std::string& what, const Counts& counts) {
        text += what;
        for (size_t v = 0; v < FILE_VERDICTS; ++v)
            text += std::string(v == 0 ? ": " : ", ") + std::to_string(counts[v]) + " " + FileVerdictName(static_cast<FileVerdict>(v));
        text += "\n";
    };
    for (size_t scan = 0; scan < 2; ++scan) {
        const std::string name = scan == 0 ? "--deep, " : "default scan, ";
        // Summed over the kinds alone; adding the damage table too would count each file twice.
        Counts total{};
        for (const auto& [kind, counts] : tally.byKind[scan]) {
            line(name + kind, counts);
            for (size_t v = 0; v < FILE_VERDICTS; ++v) total[v] += counts[v];
        }
        for (const auto& [damage, counts] : tally.byDamage[scan]) line(name + "damage " + damage, counts);
        line(name + "all", total);
    }
    return text + std::to_string(tally.made) + " disks made, " + std::to_string(tally.notMade) + " not made (the formatter refused)\n";
}

}  // namespace recovery_trials
