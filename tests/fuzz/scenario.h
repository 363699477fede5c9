// The input of the whole-run target: a virtual PC, one disk, its content and faults, and
// the command tail. One field list serves both ways: ByteReader decodes a fuzzer input
// (missing bytes read as 0), ByteWriter encodes a seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace fuzzing {

enum PathKind : uint8_t { PATH_BIOS, PATH_ATA, PATH_BOTH, PATH_KINDS };

// A sector of the disk: a scan candidate (cylinder `a`, candidate `b` of that cylinder),
// an absolute sector (`a` + 65536 `b`), or `a` sectors after the previous plant.
enum PlaceKind : uint8_t { PLACE_CANDIDATE, PLACE_ABSOLUTE, PLACE_AFTER_PREVIOUS, PLACE_KINDS };
struct Place {
    uint8_t kind = PLACE_CANDIDATE;
    uint16_t a = 0;
    uint16_t b = 0;
};

enum SectorKind : uint8_t { SECTOR_FDISK_FILL, SECTOR_RANDOM, SECTOR_ZERO, SECTOR_BIT_FLIP, SECTOR_KINDS };
// Sectors of a planted FAT replaced: in copy 1 (`copy` even) or copy 2 (odd), `1 + extra`
// of them from `offset` on.
struct Damage {
    uint8_t copy = 0;
    uint16_t offset = 0;
    uint8_t kind = SECTOR_FDISK_FILL;
    uint8_t extra = 0;
};

// What is written at a place: two FAT copies of `size` sectors, or one sector.
enum PlantKind : uint8_t {
    PLANT_FAT_PAIR, PLANT_FDISK_FILL, PLANT_RANDOM, PLANT_ZERO, PLANT_BIT_FLIP, PLANT_SIGNATURE, PLANT_KINDS
};
struct Plant {
    uint8_t kind = PLANT_FAT_PAIR;
    Place at;
    uint16_t size = 0;  // FAT pair: sectors of one copy, 1 to 256 (0 taken as 1)
    uint16_t seed = 0;
    std::vector<Damage> damage;
};

struct IdentifyPatch {
    uint8_t word = 0;  // below 128: one of the geometry words; else word - 128
    uint16_t value = 0;
};

enum TailKind : uint8_t { TAIL_SCAN, TAIL_LOCATION, TAIL_RAW, TAIL_KINDS };

// A fault of the storage stack of a repair (tests/hooked/fault_plan.h): `point` picks
// journal-full, journal-sync, journal-done, eio or enospc, on sector write 1 + `write`.
struct WriterFault {
    uint8_t point = 0;
    uint8_t write = 0;
};

// How the BIOS disk is stored: bit 0 read-ahead on; bit 1 a split raw set of segments
// of 1024 (1 + bits 2-4) sectors, which a repair may not write.
enum StorageBits : uint8_t { STORAGE_READ_AHEAD = 1, STORAGE_SPLIT = 2 };

struct Scenario {
    uint8_t path = PATH_BIOS;
    uint16_t sectorsLow = 0;   // disk size: sectorsLow + 65536 (sectorsHigh % 4) sectors
    uint8_t sectorsHigh = 0;
    // BIOS geometry and EDD answers.
    uint8_t useChs = 0;
    uint16_t chsCylinders = 0;  // taken as 1 + chsCylinders % 2048
    uint16_t chsHeads = 0;      // taken as 1 + chsHeads % 256
    uint8_t chsSectors = 0;     // taken % 64
    uint8_t noEdd = 0;
    uint8_t useEddGeometry = 0;
    uint16_t eddCylinders = 0, eddHeads = 0, eddSectors = 0;
    uint8_t useEddTotal = 0;
    uint32_t eddTotal = 0;
    // ATA position (PM, PS, SM, SS; 4 and up: IDE at PM) and IDENTIFY words.
    uint8_t ataPosition = 0;
    std::vector<IdentifyPatch> identify;
    // Machine and environment.
    uint8_t system = 0;   // bit 0 DOS 6.22, bit 1 Windows 4.10, bit 2 Windows NT
    uint8_t kdheads = 0;  // 0 unset, 1 ORIGINAL, 2 original, 3 the number kdheadsValue, 4 junk
    uint16_t kdheadsValue = 0;
    uint8_t kalderon = 0;  // 0 unset, 1 meadow, 2 MEADOW
    uint16_t readsPerTick = 0;
    // Content.
    std::vector<Plant> plants;
    // BIOS faults.
    std::vector<Place> biosUnreadable;
    std::vector<Place> unwritable;
    uint8_t biosFlags = 0;  // bit 0 multi-sector reads fail, bit 1 every write fails
    // ATA faults.
    std::vector<Place> ataUnreadable;
    uint8_t ataReadError = 0;      // 0 none
    uint8_t ataIdentifyError = 0;  // 0 none
    uint8_t busySeconds = 0;
    uint8_t busyForever = 0;
    uint16_t wordsPerBlock = 0;  // 0 none
    // Command tail.
    uint8_t tail = TAIL_SCAN;
    uint8_t diskNumber = 0;     // BIOS disk word 1 + (diskNumber % 5)
    uint8_t locationPlant = 0;  // the plant whose place the location names
    int16_t cylinderShift = 0, headShift = 0, sectorShift = 0;
    int16_t sizeShift = 0;  // within 512 of the plant's size on the ATA path
    uint8_t repair = 0;  // 0 none, 1 REPAIR, 2 TWINFIX, 3 repair, 4 twinfix
    std::string rawTail;
    // Run option, after the words so that the seeds made before it read as it off.
    uint8_t deep = 0;  // odd: the scan tests every sector (--deep), on the BIOS path alone
                       // and the geometry of the disk's size
    // Storage (read last, so that older seeds read them as none).
    uint8_t storage = 0;
    std::vector<WriterFault> writerFaults;
};

constexpr size_t MAX_PLANTS = 12;
constexpr size_t MAX_DAMAGE = 6;
constexpr size_t MAX_FAULTS = 6;
constexpr size_t MAX_RAW_TAIL = 140;

// Every field in one order; `io` reads or writes each.
template <typename Io>
void Exchange(Io& io, Scenario& s) {
    io(s.path), io(s.sectorsLow), io(s.sectorsHigh);
    io(s.useChs), io(s.chsCylinders), io(s.chsHeads), io(s.chsSectors), io(s.noEdd);
    io(s.useEddGeometry), io(s.eddCylinders), io(s.eddHeads), io(s.eddSectors), io(s.useEddTotal), io(s.eddTotal);
    io(s.ataPosition);
    io.List(s.identify, MAX_FAULTS, [&](IdentifyPatch& p) { io(p.word), io(p.value); });
    io(s.system), io(s.kdheads), io(s.kdheadsValue), io(s.kalderon), io(s.readsPerTick);
    auto place = [&](Place& p) { io(p.kind), io(p.a), io(p.b); };
    io.List(s.plants, MAX_PLANTS, [&](Plant& p) {
        io(p.kind), place(p.at), io(p.size), io(p.seed);
        io.List(p.damage, MAX_DAMAGE, [&](Damage& d) { io(d.copy), io(d.offset), io(d.kind), io(d.extra); });
    });
    io.List(s.biosUnreadable, MAX_FAULTS, place);
    io.List(s.unwritable, MAX_FAULTS, place);
    io(s.biosFlags);
    io.List(s.ataUnreadable, MAX_FAULTS, place);
    io(s.ataReadError), io(s.ataIdentifyError), io(s.busySeconds), io(s.busyForever), io(s.wordsPerBlock);
    io(s.tail), io(s.diskNumber), io(s.locationPlant);
    io(s.cylinderShift), io(s.headShift), io(s.sectorShift), io(s.sizeShift), io(s.repair);
    io.Text(s.rawTail, MAX_RAW_TAIL);
    io(s.deep);
    io(s.storage);
    io.List(s.writerFaults, MAX_FAULTS, [&](WriterFault& f) { io(f.point), io(f.write); });
}

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    template <typename T>
    void operator()(T& value) {
        using U = std::make_unsigned_t<T>;
        U v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<U>(v | static_cast<U>(Next()) << (8 * i));
        value = static_cast<T>(v);
    }
    template <typename T, typename F>
    void List(std::vector<T>& items, size_t max, F each) {
        items.resize(Next() % (max + 1));
        for (T& item : items) each(item);
    }
    void Text(std::string& text, size_t max) {
        text.resize(Next() % (max + 1));
        for (char& c : text) c = static_cast<char>(Next());
    }

private:
    uint8_t Next() { return position_ < size_ ? data_[position_++] : 0; }

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

class ByteWriter {
public:
    template <typename T>
    void operator()(T& value) {
        using U = std::make_unsigned_t<T>;
        const U v = static_cast<U>(value);
        for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    template <typename T, typename F>
    void List(std::vector<T>& items, size_t, F each) {
        bytes.push_back(static_cast<uint8_t>(items.size()));
        for (T& item : items) each(item);
    }
    void Text(std::string& text, size_t) {
        bytes.push_back(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }

    std::vector<uint8_t> bytes;
};

}  // namespace fuzzing
