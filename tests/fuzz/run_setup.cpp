#include "run_setup.h"

#include <algorithm>
#include <cstdio>

#include "fuzz_check.h"
#include "host/pc/ata_controller.h"
#include "scratch_path.h"

namespace fuzzing {

namespace {

constexpr uint64_t MAX_SECTORS = 4 * 65536;         // 128 MiB, sparse
constexpr uint64_t SECTORS_PER_CYLINDER = 16 * 63;  // the default geometry of both paths
// The ATA path reads through the port model, word by word: its disks are kept small, so
// that a second-FAT search through the rest of the disk stays within milliseconds
// (the scan leaves out the last 3000 sectors, so 8 cylinders leave 5 to scan).
constexpr uint64_t ATA_MAX_SECTORS = 8 * SECTORS_PER_CYLINDER;
// Geometries claimed beyond the disk stay within a few thousand cylinders, where a scan
// takes milliseconds (its reads beyond the disk fail quickly, but each is made).
constexpr uint32_t MAX_CLAIMED_CYLINDERS = 2048;
constexpr uint8_t FDISK_FILL = 0xF6;
constexpr uint16_t IDENTIFY_WORDS[] = {1, 3, 6, 49, 53, 54, 55, 56, 57, 58, 60, 61};
// The words of the geometry and capacity: a scan reads every cylinder they make (with
// KDHEADS), each sector through the ports, and a geometry beyond the disk finds its FATs
// again and again; so they are patched only for an examination, and KDHEADS stays at 16
// heads or more for a scan.
constexpr uint16_t GEOMETRY_WORDS[] = {1, 3, 6, 54, 55, 56, 57, 58, 60, 61};
constexpr uint16_t SCAN_KDHEADS_MIN = 16;
constexpr int16_t ATA_MAX_SIZE_SHIFT = 512;
constexpr const char* ATA_WORDS[] = {"PM", "PS", "SM", "SS", "IDE"};
constexpr host::AtaPosition POSITIONS[] = {host::AtaPosition::PM, host::AtaPosition::PS, host::AtaPosition::SM,
                                           host::AtaPosition::SS, host::AtaPosition::PM};
constexpr const char* REPAIR_WORDS[] = {"", " REPAIR", " TWINFIX", " repair", " twinfix"};

uint64_t NextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

Sector RandomSector(uint64_t seed) {
    Sector s;
    for (uint8_t& b : s) b = static_cast<uint8_t>(NextRandom(seed));
    return s;
}

// Sector `index` of a FAT: 16-bit cluster chains, or 32-bit entries (even seeds), the
// first sector opening with the FAT signature.
Sector FatSector(uint16_t seed, uint32_t index) {
    Sector s{};
    if (seed % 2 == 0) {
        for (uint32_t i = 0; i < 128; ++i) {
            const uint32_t entry = (index * 128 + i + 1 + seed) & 0x0FFFFFFF;
            for (uint32_t b = 0; b < 4; ++b) s[4 * i + b] = static_cast<uint8_t>(entry >> (8 * b));
        }
    } else {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t entry = index * 256 + i + 1 + seed;
            s[2 * i] = static_cast<uint8_t>(entry);
            s[2 * i + 1] = static_cast<uint8_t>(entry >> 8);
        }
    }
    if (index == 0) s[0] = 0xF8, s[1] = 0xFF, s[2] = 0xFF, s[3] = 0xFF;
    return s;
}

// Copies of up to 256 sectors: larger ones cost set-up time and find nothing new.
uint32_t PlantedFatSize(const Plant& plant) { return 1 + (std::max<uint32_t>(1, plant.size) - 1) % 256; }

Sector Damaged(Sector s, uint8_t kind, uint64_t seed) {
    switch (kind % SECTOR_KINDS) {
        case SECTOR_FDISK_FILL: s.fill(FDISK_FILL); break;
        case SECTOR_RANDOM: s = RandomSector(seed); break;
        case SECTOR_ZERO: s.fill(0); break;
        default: s[(seed / 8) % s.size()] ^= static_cast<uint8_t>(1u << (seed % 8)); break;
    }
    return s;
}

}  // namespace

uint32_t CountingClock::Ticks() {
    if (++reads_ == READ_LIMIT) Fail("the run ends", "the clock was read " + std::to_string(READ_LIMIT) + " times");
    if (readsPerTick_ != 0 && reads_ % readsPerTick_ == 0) ++ticks_;
    return ticks_;
}

RunSetup::RunSetup(Scenario scenario)
    : s_(Normalized(std::move(scenario))), sectors_(DiskSectors(s_)), heads_(16), perTrack_(63), cylinders_(1),
      disk_(sectors_) {
    if (s_.path == PATH_BIOS && s_.useChs) {
        heads_ = 1 + s_.chsHeads % 256u;
        perTrack_ = std::max<uint64_t>(1, s_.chsSectors % 64u);
    }
    cylinders_ = std::max<uint64_t>(1, sectors_ / (heads_ * perTrack_));
    PlantAll();
}

// A comparison of the two paths needs one geometry and one fault on both: the default
// geometry of a disk of at least two cylinders (IDENTIFY data of one are not plausible),
// plain DOS, unreadable sectors alone, no repair.
Scenario RunSetup::Normalized(Scenario s) {
    s.path %= PATH_KINDS;
    s.tail %= TAIL_KINDS;
    if (s.path != PATH_BOTH) return s;
    s.useChs = s.useEddGeometry = s.useEddTotal = s.noEdd = 0;
    s.identify.clear();
    s.system = s.kdheads = s.kalderon = 0;
    s.ataUnreadable = s.biosUnreadable;
    s.unwritable.clear();
    s.biosFlags = 0;
    s.ataReadError = s.ataIdentifyError = s.busySeconds = s.busyForever = 0;
    s.wordsPerBlock = 0;
    s.ataPosition = 0;
    s.diskNumber = 0;
    s.repair = 0;
    if (s.tail == TAIL_RAW) s.tail = TAIL_SCAN;
    s.readsPerTick = 0;
    return s;
}

uint64_t RunSetup::DiskSectors(const Scenario& s) {
    const uint64_t sectors = std::clamp<uint64_t>(s.sectorsLow + 65536u * (s.sectorsHigh % 4u), 1, MAX_SECTORS);
    if (s.path == PATH_BOTH) return std::clamp(sectors, 2 * SECTORS_PER_CYLINDER, ATA_MAX_SECTORS);
    return s.path == PATH_ATA ? std::min(sectors, ATA_MAX_SECTORS) : sectors;
}

uint64_t RunSetup::Resolve(const Place& place) const {
    switch (place.kind % PLACE_KINDS) {
        case PLACE_CANDIDATE: {
            const uint64_t cylinder = place.a % cylinders_;
            const uint64_t offsets[] = {1, 32, perTrack_ + 1, perTrack_ + 32};
            const uint64_t lba = cylinder * heads_ * perTrack_ + offsets[place.b % 4] + (cylinder == 0 ? perTrack_ : 0);
            return lba % sectors_;
        }
        case PLACE_ABSOLUTE: return (place.a + 65536u * uint64_t{place.b}) % sectors_;
        default: return (previousEnd_ + place.a) % sectors_;
    }
}

std::set<uint64_t> RunSetup::ResolveAll(const std::vector<Place>& places) const {
    std::set<uint64_t> lbas;
    for (const Place& p : places) lbas.insert(Resolve(p));
    return lbas;
}

void RunSetup::PlantAll() {
    for (const Plant& plant : s_.plants) {
        const uint64_t at = Resolve(plant.at);
        plantStarts_.push_back(at);
        if (plant.kind % PLANT_KINDS == PLANT_FAT_PAIR)
            PlantFatPair(plant, at);
        else
            PlantSector(plant, at);
    }
}

void RunSetup::PlantFatPair(const Plant& plant, uint64_t start) {
    const uint32_t size = PlantedFatSize(plant);
    std::vector<Sector> copies[2];
    for (uint32_t i = 0; i < size; ++i) copies[0].push_back(FatSector(plant.seed, i));
    copies[1] = copies[0];
    for (const Damage& d : plant.damage) {
        for (uint32_t i = d.offset; i <= uint32_t{d.offset} + d.extra; ++i) {
            Sector& target = copies[d.copy % 2][i % size];
            target = Damaged(target, d.kind, uint64_t{plant.seed} << 16 | i);
        }
    }
    disk_.Write(start, copies[0]);
    disk_.Write(start + size, copies[1]);
    previousEnd_ = start + 2 * uint64_t{size};
}

void RunSetup::PlantSector(const Plant& plant, uint64_t lba) {
    Sector s = disk_.Planted(lba);
    switch (plant.kind % PLANT_KINDS) {
        case PLANT_FDISK_FILL: s.fill(FDISK_FILL); break;
        case PLANT_RANDOM: s = RandomSector(plant.seed); break;
        case PLANT_ZERO: s.fill(0); break;
        case PLANT_BIT_FLIP: s = Damaged(s, SECTOR_BIT_FLIP, plant.seed); break;
        default:
            s = RandomSector(plant.seed);
            s[0] = 0xF8, s[1] = 0xFF, s[2] = 0xFF;
            break;
    }
    disk_.Write(lba, s);
    previousEnd_ = lba + 1;
}

std::unique_ptr<host::VirtualPc> RunSetup::NewPc() const {
    host::DosConfig dos;
    if (s_.system & 1) dos.dos = host::Version{6, 22};
    if (s_.system & 2) dos.windows = host::Version{4, 10};
    dos.windowsNt = (s_.system & 4) != 0;
    auto pc = std::make_unique<host::VirtualPc>(dos);
    // A drive busy on every command is polled until the clock has moved its busy time on:
    // with a slow clock that is tens of thousands of status reads a sector, so busy drives
    // get a faster one and a run stays within the fuzzer's time for one input.
    const uint32_t readsPerTickMost = s_.busySeconds % 16u != 0 ? 8 : 256;
    pc->SetClock(std::make_unique<CountingClock>(s_.path == PATH_BOTH ? 0 : 1 + s_.readsPerTick % readsPerTickMost));
    const char* kdheads[] = {nullptr, "ORIGINAL", "original", nullptr, "16x"};
    const bool ataScan = s_.path != PATH_BIOS && s_.tail != TAIL_LOCATION;
    if (s_.kdheads % 5 == 3)
        pc->environment["KDHEADS"] = std::to_string(ataScan ? std::max(s_.kdheadsValue, SCAN_KDHEADS_MIN) : s_.kdheadsValue);
    else if (kdheads[s_.kdheads % 5] != nullptr)
        pc->environment["KDHEADS"] = kdheads[s_.kdheads % 5];
    if (s_.kalderon % 3 != 0) pc->environment["KALDERON"] = s_.kalderon % 3 == 1 ? "meadow" : "MEADOW";
    return pc;
}

RunSetup::~RunSetup() {
    for (const std::string& segment : segments_) std::remove(segment.c_str());
}

std::unique_ptr<host::VirtualPc> RunSetup::BiosPc() const {
    auto pc = NewPc();
    host::BiosDisk disk;
    if (s_.storage & STORAGE_SPLIT) {
        segments_ = disk_.WriteSegments(ScratchPath("split"), 1024 * (1 + (s_.storage >> 2) % 8u));
        host::StorageError error;
        if (!disk.storage.Open(segments_[0], 0, error)) return nullptr;
    } else if (!disk_.Open(disk.storage)) {
        return nullptr;
    }
    if (host::DiskImage* raw = disk.storage.Raw(); raw != nullptr && (s_.storage & STORAGE_READ_AHEAD))
        raw->UseReadAhead(true);
    if (s_.useChs)
        disk.chs = host::BiosGeometry{1 + s_.chsCylinders % MAX_CLAIMED_CYLINDERS, 1 + s_.chsHeads % 256u,
                                      s_.chsSectors % 64u};
    disk.edd = !s_.noEdd;
    if (s_.useEddGeometry)
        disk.eddGeometry = host::BiosGeometry{s_.eddCylinders % (MAX_CLAIMED_CYLINDERS + 1), s_.eddHeads, s_.eddSectors};
    const host::BiosGeometry g = disk.Geometry();
    if (s_.useEddTotal) disk.eddTotalSectors = s_.eddTotal % (uint64_t{MAX_CLAIMED_CYLINDERS} * g.heads * g.sectors + 1);
    disk.faults.unreadable = ResolveAll(s_.biosUnreadable);
    disk.faults.unwritable = ResolveAll(s_.unwritable);
    disk.faults.failMultiSectorReads = (s_.biosFlags & 1) != 0;
    disk.faults.failWrites = (s_.biosFlags & 2) != 0;
    pc->Bios().Disks().push_back(std::move(disk));
    // Both paths are compared report for report, and the deep scan is the BIOS path's alone;
    // it reads every sector, so only over the geometry of the disk's own size, where a run
    // stays short (a claimed one of millions of unreadable sectors takes a minute).
    pc->runOptions.deepScan = s_.deep % 2 == 1 && !OnAta() && !s_.useChs && !s_.useEddGeometry && !s_.useEddTotal;
    return pc;
}

std::unique_ptr<host::VirtualPc> RunSetup::AtaPc() const {
    auto pc = NewPc();
    host::DiskStack storage;
    if (!disk_.Open(storage)) return nullptr;
    host::AtaController& ata = host::InstallAtaController(*pc);
    host::AtaDrive& drive = ata.Attach(POSITIONS[s_.ataPosition % 5], std::move(storage));
    host::AtaFaults& f = drive.faults;
    f.unreadable = ResolveAll(s_.ataUnreadable);
    if (s_.ataReadError != 0) f.readError = s_.ataReadError;
    if (s_.ataIdentifyError != 0) f.identifyError = s_.ataIdentifyError;
    f.busySeconds = s_.busySeconds % 16u;
    f.busyForever = s_.busyForever % 8 == 1;
    if (s_.wordsPerBlock != 0) f.wordsPerBlock = s_.wordsPerBlock % 257u;
    for (const IdentifyPatch& p : s_.identify) {
        const uint16_t word = p.word < 128 ? IDENTIFY_WORDS[p.word % std::size(IDENTIFY_WORDS)] : p.word - 128;
        const bool geometry = std::find(std::begin(GEOMETRY_WORDS), std::end(GEOMETRY_WORDS), word) != std::end(GEOMETRY_WORDS);
        if (!geometry || s_.tail == TAIL_LOCATION) f.identifyWords[word] = p.value;
    }
    return pc;
}

std::string RunSetup::BiosDiskWord() const { return std::to_string(1 + (s_.diskNumber & 0x7F) % 5); }

std::string RunSetup::AtaDiskWord() const {
    std::string word = ATA_WORDS[s_.ataPosition % 5];
    if (s_.diskNumber & 0x80)
        for (char& c : word) c = static_cast<char>(c - 'A' + 'a');
    return word;
}

// A location names a plant's first sector in the geometry places are found in, moved
// by the shifts; its size is the plant's, moved likewise.
std::string RunSetup::Tail(const std::string& diskWord) const {
    if (s_.tail == TAIL_RAW) return s_.rawTail;
    if (s_.tail == TAIL_SCAN) return diskWord;
    const size_t index = plantStarts_.empty() ? 0 : s_.locationPlant % plantStarts_.size();
    const uint64_t lba = plantStarts_.empty() ? 0 : plantStarts_[index];
    const int64_t size = plantStarts_.empty() ? 1 : PlantedFatSize(s_.plants[index]);
    const int64_t c = static_cast<int64_t>(lba / (heads_ * perTrack_)) + s_.cylinderShift;
    const int64_t h = static_cast<int64_t>(lba / perTrack_ % heads_) + s_.headShift;
    const int64_t sector = static_cast<int64_t>(lba % perTrack_ + 1) + s_.sectorShift;
    // Through the ports an examination of a few thousand sectors takes seconds already.
    const int64_t sizeShift = s_.path == PATH_BIOS ? s_.sizeShift : s_.sizeShift % (ATA_MAX_SIZE_SHIFT + 1);
    return diskWord + " " + std::to_string(c) + " " + std::to_string(h) + " " + std::to_string(sector) + " " +
           std::to_string(size + sizeShift) + REPAIR_WORDS[s_.repair % 5];
}

}  // namespace fuzzing
