// make_seeds DIR: writes the seed corpora of the fuzz targets into DIR/<target>/: the
// disks, faults, command lines and journals of the test fixtures, and the faults found once.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scenario.h"

namespace {

using namespace fuzzing;

constexpr uint16_t FAT_DISK_CYLINDERS = 8;  // the ATA fixtures' FATs, on 8 cylinders of 16 x 63

Place Candidate(uint16_t cylinder, uint16_t index) { return {PLACE_CANDIDATE, cylinder, index}; }
Place Absolute(uint32_t lba) { return {PLACE_ABSOLUTE, static_cast<uint16_t>(lba), static_cast<uint16_t>(lba >> 16)}; }

Plant FatPair(Place at, uint16_t size, uint16_t seed, std::vector<Damage> damage = {}) {
    return {PLANT_FAT_PAIR, at, size, seed, std::move(damage)};
}
Damage Fill(uint8_t copy, uint16_t offset, uint8_t extra = 0) { return {copy, offset, SECTOR_FDISK_FILL, extra}; }
Damage Differ(uint8_t copy, uint16_t offset, uint8_t extra = 0) { return {copy, offset, SECTOR_RANDOM, extra}; }

void SetSectors(Scenario& s, uint32_t sectors) {
    s.sectorsLow = static_cast<uint16_t>(sectors);
    s.sectorsHigh = static_cast<uint8_t>(sectors >> 16);
}

Scenario FatDisk(uint8_t path) {
    Scenario s;
    s.path = path;
    SetSectors(s, FAT_DISK_CYLINDERS * 1008);
    // The ATA fixture's FATs: 12 sectors with one filled and one differing sector in
    // copy 1, at 1/0/2; 9 good sectors at 3/1/33 (candidates 0 and 3 of their cylinders).
    s.plants = {FatPair(Candidate(1, 0), 12, 1, {Fill(0, 3), Differ(0, 7)}), FatPair(Candidate(3, 3), 9, 4)};
    return s;
}

Scenario Located(Scenario s, uint8_t plant, uint8_t repair = 0) {
    s.tail = TAIL_LOCATION;
    s.locationPlant = plant;
    s.repair = repair;
    return s;
}

Scenario Raw(Scenario s, const std::string& tail) {
    s.tail = TAIL_RAW;
    s.rawTail = tail;
    return s;
}

std::vector<std::pair<std::string, Scenario>> WholeRunSeeds() {
    std::vector<std::pair<std::string, Scenario>> seeds;
    auto add = [&](const std::string& name, const Scenario& s) { seeds.emplace_back(name, s); };
    for (uint8_t path : {PATH_BIOS, PATH_ATA, PATH_BOTH}) {
        const std::string p = path == PATH_BIOS ? "bios" : path == PATH_ATA ? "ata" : "both";
        add(p + "-scan", FatDisk(path));
        add(p + "-examine-first", Located(FatDisk(path), 0));
        add(p + "-examine-second", Located(FatDisk(path), 1));
    }
    add("bios-repair-refused-bad-pair", Located(FatDisk(PATH_BIOS), 0, 1));
    add("bios-twinfix", Located(FatDisk(PATH_BIOS), 0, 2));
    add("ata-repair-refused", Located(FatDisk(PATH_ATA), 1, 1));

    // The image of the examination tests: one FAT16 of 99 sectors at 1/0/2, three
    // sectors of copy 1 filled by fdisk, and one of copy 2.
    Scenario mkfs;
    SetSectors(mkfs, 80 * 1008);
    mkfs.plants = {FatPair(Candidate(1, 0), 99, 3, {Fill(0, 10, 2), Fill(1, 50)}), FatPair(Candidate(60, 2), 40, 6)};
    add("bios-mkfs-scan", mkfs);
    Scenario deep = mkfs;
    deep.deep = 1;
    add("bios-deep-scan", deep);
    // Copy 1's head filled by fdisk: the deep scan looks back from copy 2.
    deep.plants[1].damage = {Fill(0, 0, 3)};
    add("bios-deep-filled-head", deep);
    deep.sectorsLow = 3000, deep.sectorsHigh = 0;  // two cylinders: less than the default scan's room
    deep.plants = {FatPair(Absolute(1), 9, 8, {Fill(0, 0, 1)}), FatPair(Absolute(1200), 200, 9)};
    add("bios-deep-small-disk", deep);
    add("bios-mkfs-repair", Located(mkfs, 0, 1));
    add("bios-mkfs-repair-lower-case", Located(mkfs, 0, 3));
    Scenario failing = Located(mkfs, 0, 1);
    failing.biosFlags = 2;
    add("bios-repair-writes-fail", failing);
    failing.biosFlags = 1;
    failing.unwritable = {Absolute(1008 + 63 + 1 + 11)};
    add("bios-repair-unwritable-multi-read-fails", failing);
    // The repair's writer failing: a journal append cut short by a full file system, a
    // failed sync, a done mark lost, a disk write failing and then the journal full.
    const std::pair<const char*, std::vector<WriterFault>> writerFaults[] = {
        {"bios-repair-journal-full", {{0, 1}}},
        {"bios-repair-journal-sync-fails", {{1, 0}}},
        {"bios-repair-journal-done-lost", {{2, 1}}},
        {"bios-repair-disk-full-then-journal-full", {{4, 0}, {0, 2}}},
    };
    for (const auto& [name, faults] : writerFaults) {
        Scenario s = Located(mkfs, 0, 1);
        s.writerFaults = faults;
        add(name, s);
    }
    // How the disk is stored: read ahead; a split raw set, which a repair may not write.
    for (const auto& [name, storage] : {std::pair{"read-ahead", STORAGE_READ_AHEAD}, {"split-raw", STORAGE_SPLIT}}) {
        Scenario scan = mkfs, repair = Located(mkfs, 0, 1);
        scan.storage = repair.storage = static_cast<uint8_t>(storage);
        add(std::string("bios-scan-") + name, scan);
        add(std::string("bios-repair-") + name, repair);
    }
    Scenario unreadable = mkfs;
    unreadable.biosUnreadable = {Absolute(1008 + 63 + 1 + 20), Candidate(5, 1)};
    add("bios-scan-unreadable", unreadable);
    add("bios-repair-unreadable", Located(unreadable, 0, 1));

    // TWINFIX with many differing pairs (the progress line) and with copy 2 filled by fdisk.
    Scenario twinfix;
    SetSectors(twinfix, 40 * 1008);
    twinfix.plants = {FatPair(Candidate(3, 1), 150, 5, {Differ(0, 1, 120), Fill(1, 140, 3)})};
    add("bios-twinfix-progress", Located(twinfix, 0, 2));
    add("bios-twinfix-lower-case", Located(twinfix, 0, 4));
    Scenario filledTwin;
    SetSectors(filledTwin, 20 * 1008);
    filledTwin.plants = {FatPair(Candidate(1, 2), 20, 7, {Differ(0, 2), Fill(1, 5)})};
    add("bios-twinfix-filled-copy-2", Located(filledTwin, 0, 2));

    // Geometries: given by the user, without sectors, beyond the disk, EDD answers.
    Scenario chs = FatDisk(PATH_BIOS);
    chs.useChs = 1, chs.chsCylinders = 99, chs.chsHeads = 15, chs.chsSectors = 0;
    add("bios-no-sectors", chs);
    chs.chsHeads = 254, chs.chsSectors = 63, chs.chsCylinders = 1999;
    add("bios-beyond-disk", chs);
    chs.noEdd = 1;
    add("bios-no-edd", chs);
    Scenario edd = FatDisk(PATH_BIOS);
    edd.useEddGeometry = 1, edd.eddCylinders = 5000, edd.eddHeads = 16, edd.eddSectors = 63;
    edd.useEddTotal = 1, edd.eddTotal = 3'000'000;
    add("bios-edd-large", edd);
    add("bios-disk-not-found", [] {
        Scenario s = FatDisk(PATH_BIOS);
        s.diskNumber = 2;
        return s;
    }());

    // Command tails: usage texts, the location refusals, a negative size.
    add("bios-usage-empty", Raw(FatDisk(PATH_BIOS), ""));
    add("bios-usage-two-words", Raw(FatDisk(PATH_BIOS), "1 2"));
    add("bios-usage-tab", Raw(FatDisk(PATH_BIOS), "1\t"));
    add("bios-usage-21-words", Raw(FatDisk(PATH_BIOS), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21"));
    add("bios-negative-size-repair", Raw(FatDisk(PATH_BIOS), "1 2 0 2 -5 REPAIR"));
    add("bios-size-beyond-disk", Raw(FatDisk(PATH_BIOS), "1 0 0 1 20000"));
    add("bios-out-of-range", Raw(FatDisk(PATH_BIOS), "1 -1 16 0 5"));
    add("bios-fractions", Raw(FatDisk(PATH_BIOS), "  1   2.5 0 2 11.5 repair\r junk"));
    Scenario shifted = Located(FatDisk(PATH_BIOS), 0, 1);
    shifted.sizeShift = -1;
    shifted.sectorShift = 1;
    add("bios-repair-shifted", shifted);

    // Machines: Windows NT, Windows with and without the override, KDHEADS.
    Scenario windows = FatDisk(PATH_ATA);
    windows.system = 2;
    add("ata-windows-refused", windows);
    windows.kalderon = 1;
    add("ata-windows-override", windows);
    windows.system = 4;
    add("ata-windows-nt", windows);
    Scenario kdheads = FatDisk(PATH_ATA);
    kdheads.kdheads = 3, kdheads.kdheadsValue = 7;
    add("ata-kdheads", kdheads);
    add("ata-kdheads-examined", Located(kdheads, 1));

    // ATA devices: IDENTIFY answers (LBA mode, no heads), errors, a slow and a stuck drive.
    Scenario lba = FatDisk(PATH_ATA);
    lba.identify = {{0, 16383}, {128 + 60, 0xFFFF}, {128 + 61, 0x0100}, {128 + 49, 0x0200}};
    add("ata-lba-mode", lba);
    add("ata-lba-mode-examined", Located(lba, 1));
    Scenario noHeads = FatDisk(PATH_ATA);
    noHeads.identify = {{1, 0}};
    add("ata-no-heads", noHeads);
    Scenario faults = FatDisk(PATH_ATA);
    faults.ataUnreadable = {Absolute(1008 + 1 + 12), Candidate(3, 3)};
    add("ata-unreadable-second-fat", faults);
    add("ata-unreadable-examined", Located(faults, 0));
    Scenario both = FatDisk(PATH_BOTH);
    both.biosUnreadable = faults.ataUnreadable;
    add("both-unreadable", both);
    add("both-unreadable-examined", Located(both, 0));
    faults.ataReadError = 0x40;
    add("ata-read-error", faults);
    Scenario slow = FatDisk(PATH_ATA);
    slow.busySeconds = 5, slow.readsPerTick = 3;
    add("ata-slow", slow);
    slow.busySeconds = 12;
    add("ata-timeout", slow);
    slow.busySeconds = 0, slow.busyForever = 1;
    add("ata-stuck", slow);
    Scenario block = FatDisk(PATH_ATA);
    block.wordsPerBlock = 100;
    add("ata-short-blocks", block);
    block.wordsPerBlock = 0, block.ataIdentifyError = 0x04;
    add("ata-identify-error", block);
    for (uint8_t position = 1; position < 5; ++position) {
        Scenario other = FatDisk(PATH_ATA);
        other.ataPosition = position;
        other.diskNumber = position == 4 ? 0x80 : 0;
        add("ata-position-" + std::to_string(position), other);
    }
    return seeds;
}

// Argument vectors of the command-line target: words separated by NUL bytes.
std::vector<std::pair<std::string, std::string>> CommandLineSeeds() {
    using namespace std::string_literals;
    return {
        {"scan", "--disk\0@0\0"s "1"},
        {"two-disks-chs", "--disk\0@0\0--bios-chs\0" "30/16/63\0--no-edd\0--disk\0@1\0" "2"s},
        {"examine-repair", "--disk\0@0\0" "1\0" "2\0" "0\0" "2\0" "12\0REPAIR"s},
        {"ata", "--ata\0PM=@0\0--ata\0SS=@1\0PM"s},
        {"dos-windows", "--dos\0" "6.22\0--windows\0" "4.10\0--windows-nt\0--disk\0@0\0" "1"s},
        {"help", "--help"s},
        {"version", "--version"s},
        {"double-dash", "--disk\0@0\0--\0--disk"s},
        {"unknown", "--dsik\0@0\0" "1"s},
        {"missing-value", "--disk"s},
        {"bad-chs", "--disk\0@0\0--bios-chs\0" "0/256/64"s},
        {"no-edd-first", "--no-edd\0--disk\0@0"s},
        {"ata-twice", "--ata\0PM=@0\0--ata\0PM=@1"s},
        {"five-disks", "--disk\0@0\0--disk\0@0\0--disk\0@0\0--disk\0@0\0--disk\0@0"s},
        {"long-tail", "--disk\0@0\0" + std::string(130, 'x')},
        {"equals-form", "--disk=@0\0--bios-chs=30/16/63\0" "1"s},
        {"bad-version", "--dos\0" "6.2\0" "1"s},
        {"control-bytes-in-word", "--he\rlp\x1B[2J\0" "1"s},
    };
}

// Inputs of the journal target: its field list (journal_fuzzer.cpp) written byte by
// byte, since the seeds need not share its types: mode, disk sectors (2 bytes), sector
// count shift, saves (count, then lba (2), seed, outcome each), ended, damage (count,
// then offset (2), mask each), cut (2), disk states (count, then one each), dry run.
struct JournalSeed {
    uint8_t mode;
    uint16_t sectors;
    uint8_t shift;
    std::vector<std::array<uint16_t, 3>> saves;
    uint8_t ended;
    std::vector<std::pair<uint16_t, uint8_t>> damage;
    uint16_t cut;
    std::vector<uint8_t> states;
    uint8_t dryRun;
};

std::vector<uint8_t> Encode(const JournalSeed& s) {
    std::vector<uint8_t> b;
    auto u8 = [&](uint32_t v) { b.push_back(static_cast<uint8_t>(v)); };
    auto u16 = [&](uint32_t v) { u8(v), u8(v >> 8); };
    u8(s.mode), u16(s.sectors), u8(s.shift), u8(static_cast<uint32_t>(s.saves.size()));
    for (const auto& save : s.saves) u16(save[0]), u8(save[1]), u8(save[2]);
    u8(s.ended), u8(static_cast<uint32_t>(s.damage.size()));
    for (const auto& [offset, mask] : s.damage) u16(offset), u8(mask);
    u16(s.cut), u8(static_cast<uint32_t>(s.states.size()));
    for (uint8_t state : s.states) u8(state);
    u8(s.dryRun);
    return b;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> JournalSeeds() {
    // A repair of three sectors of a FAT, one of them written twice, as a run saves them.
    const std::vector<std::array<uint16_t, 3>> repair = {{1012, 1, 0}, {1013, 2, 0}, {1012, 3, 0}, {1111, 4, 1}};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"ended", Encode({1, 2047, 0, repair, 1, {}, 0, {0, 0, 0}, 0})},
        {"stopped", Encode({1, 2047, 0, repair, 0, {}, 0, {0, 1, 0}, 0})},
        {"in-flight", Encode({1, 2047, 0, {{5, 1, 2}}, 0, {}, 0, {0}, 0})},
        {"torn-tail", Encode({1, 2047, 0, repair, 0, {}, 100, {0, 0, 0}, 0})},
        {"damaged-save", Encode({1, 2047, 0, repair, 1, {{700, 0x10}}, 0, {0, 0, 0}, 0})},
        {"damaged-header", Encode({1, 2047, 0, repair, 1, {{9, 0x01}}, 0, {}, 0})},
        {"other-disk-size", Encode({1, 2047, 1, repair, 1, {}, 0, {0, 0, 0}, 0})},
        {"changed-sector", Encode({1, 2047, 0, repair, 1, {}, 0, {0, 2, 0}, 0})},
        {"already-restored", Encode({1, 2047, 0, repair, 1, {}, 0, {1, 1, 1}, 0})},
        {"dry-run", Encode({1, 2047, 0, repair, 1, {}, 0, {0, 0, 0}, 1})},
        {"no-saves", Encode({1, 2047, 0, {}, 1, {}, 0, {}, 0})},
    };
    const std::string magicOnly = std::string("\0QVNUNDO\n", 9) + std::string(60, '\0');
    seeds.emplace_back("raw-magic-only", std::vector<uint8_t>(magicOnly.begin(), magicOnly.end()));
    seeds.emplace_back("raw-empty", std::vector<uint8_t>{0});
    return seeds;
}

// Files for the container target: a gap byte, a flag byte (odd: a tail of its own
// follows), the head, then the tail. Each format's magic as its documents place it.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ContainerSeeds() {
    using namespace std::string_literals;
    auto file = [](uint8_t gap, const std::string& head, const std::string& tail = "") {
        std::string bytes = std::string(1, static_cast<char>(gap)) + (tail.empty() ? '\0' : '\1') + head + tail;
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    const std::string sector(512, '\0');
    auto padded = [&](const std::string& magic, size_t at = 0) {
        std::string s = sector;
        s.replace(at, magic.size(), magic);
        return s;
    };
    return {
        {"raw", file(0, padded("\xF8\xFF\xFF"), sector)},
        {"raw-short", file(0, "\xF8\xFF\xFF")},
        {"ewf", file(0, padded("EVF\x09\x0D\x0A\xFF\x00"s + "\x01\x01\x00\x00"s))},
        {"ewf2", file(0, padded("EVF2\x0D\x0A\x81\x00"s))},
        {"vmdk-sparse", file(2, padded("KDMV\x01\x00\x00\x00\x03\x00\x00\x00"s))},
        {"vmdk-cowd", file(0, padded("COWD"))},
        {"vmdk-descriptor", file(0, "# Disk DescriptorFile\nversion=1\nCID=fffffffe\nparentCID=ffffffff\n"
                                    "createType=\"monolithicFlat\"\nRW 2048 FLAT \"disk.img\" 0\n")},
        {"vhd-fixed", file(4, sector, padded("conectix\x00\x00\x00\x02\x00\x01\x00\x00"s))},
        {"vhd-fixed-old", file(4, sector, padded("conectix", 1))},
        {"vhd-footer-short-file", file(0, std::string(300, '\0'), padded("conectix"))},
        {"vhd-dynamic", file(0, padded("conectix\x00\x00\x00\x02\x00\x01\x00\x00"s + std::string(4, '\0') +
                                       "\x00\x00\x00\x00\x00\x00\x02\x00"s))},
        {"vhdx", file(0, padded("vhdxfile"))},
        {"qcow2", file(0, padded("QFI\xFB\x00\x00\x00\x03"s))},
        {"qcow1", file(0, padded("QFI\xFB\x00\x00\x00\x01"s))},
        {"vdi", file(0, padded("\x7F\x10\xDA\xBE\x01\x00\x01\x00"s, 64))},
        {"qed", file(0, padded("QED\x00"s))},
        {"two-marks", file(0, padded("KDMV") .replace(64, 4, "\x7F\x10\xDA\xBE"s), padded("conectix"))},
    };
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir / "whole_run");
    std::filesystem::create_directories(dir / "command_line");
    std::filesystem::create_directories(dir / "journal");
    std::filesystem::create_directories(dir / "container");
    for (auto& [name, scenario] : WholeRunSeeds()) {
        ByteWriter writer;
        Exchange(writer, scenario);
        WriteFile(dir / "whole_run" / name, writer.bytes);
    }
    for (const auto& [name, text] : CommandLineSeeds())
        WriteFile(dir / "command_line" / name, std::vector<uint8_t>(text.begin(), text.end()));
    for (const auto& [name, bytes] : JournalSeeds()) WriteFile(dir / "journal" / name, bytes);
    for (const auto& [name, bytes] : ContainerSeeds()) WriteFile(dir / "container" / name, bytes);
    return 0;
}
