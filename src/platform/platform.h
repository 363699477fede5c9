// The only door between the core and the machine it runs on.
// One implementation per target, resolved at link time: host/ (a virtual PC on Linux)
// and dos/ (real-mode MS-DOS). The core includes nothing else from outside.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace platform {

// One software interrupt's register set, passed in and read back after the call.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0;
    uint16_t flags = 0, ds = 0, es = 0;
};

constexpr uint16_t CARRY_FLAG = 0x0001;

constexpr uint8_t Low(uint16_t r) { return static_cast<uint8_t>(r & 0xFF); }
constexpr uint8_t High(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
constexpr uint16_t Word(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 8) | low);
}
inline void SetLow(uint16_t& r, uint8_t v) { r = Word(High(r), v); }
inline void SetHigh(uint16_t& r, uint8_t v) { r = Word(v, Low(r)); }
inline bool CarrySet(const Registers& r) { return (r.flags & CARRY_FLAG) != 0; }
inline void SetCarry(Registers& r, bool on) {
    r.flags = static_cast<uint16_t>(on ? (r.flags | CARRY_FLAG) : (r.flags & ~CARRY_FLAG));
}

struct FarPointer {
    uint16_t segment = 0;
    uint16_t offset = 0;
};

// Issues software interrupt `vector` with `regs` and stores the registers after it.
void Interrupt(uint8_t vector, Registers& regs);

uint8_t PortIn8(uint16_t port);
void PortOut8(uint16_t port, uint8_t value);
uint16_t PortIn16(uint16_t port);

// The system timer tick count (18.2 per second), as at 0040:006Ch.
uint32_t TimerTicks();

// Copies the value of environment variable `name` (NUL-terminated) into `out`.
// Returns false when the variable is not set. A value longer than the room is cut.
bool GetEnvironment(const char* name, char* out, size_t room);

// Copies the raw command tail (the bytes after the program name, up to but not
// including the closing CR) into `out` and NUL-terminates it; returns its length.
size_t CommandTail(char* out, size_t room);

void WriteOutput(const char* bytes, size_t count);

[[noreturn]] void Exit(int code);

// The real-mode address of a buffer of the core, for ES:BX and DS:SI.
FarPointer ToFarPointer(const void* p);

// How the platform asks the core to run; the default is the program as on DOS.
struct RunOptions {
    bool deepScan = false;  // the whole-disk scan tests every sector, not four per cylinder
    // A buffer the platform lends the deep scan for its long transfers, of
    // `transferSectors` sectors, filled in order by transfers of up to 127 sectors (the
    // most one EDD call moves); none on DOS, where the scan reads sector by sector.
    uint8_t* transferBuffer = nullptr;
    uint16_t transferSectors = 0;
};

RunOptions GetRunOptions();

// What the core tells the platform about its run, as plain values, for the program
// around it (a progress line, a machine-readable report). The DOS platform ignores all
// of it; none of it changes what the core reads, writes or prints.

// The geometry the run uses and what it was asked to do, once the disk is accepted.
enum class RunMode : uint8_t { Scan, Examination, Repair, Twinfix };
struct RunNote {
    int16_t driveCode;
    int32_t cylinders;
    int32_t heads;
    int32_t sectorsPerTrack;
    bool biosExtensions;  // a BIOS disk reached through the EDD functions
    bool ataLbaMode;      // an ATA position read in LBA mode
    RunMode mode;
    int32_t examinedSectors;  // cylinders × heads × sectorsPerTrack: the part of the disk the run covers
    bool cutTo32Bits;         // the disk had more cylinders, cut so that its sector numbers stay in 32 bits
};

// Why the deep scan left a candidate out of its table: no second copy, or two copies
// whose first sectors hold entries no FAT of their size can, or most of whose sectors
// fail the FAT-shape test.
enum class LeftOutReason : uint8_t { None, NoSecondCopy, InvalidEntries, NotFatShaped };

// One FAT candidate examined: by the scan (`secondFound` false gives the not-found
// row) or at the location of an examination. `printed` is false for a candidate whose
// row the report leaves out, and `leftOut` says why; the counts are those of a
// comparison, 0 where none was made.
struct FatRowNote {
    int32_t fat1Start;
    int32_t fat2Start;
    int32_t fatSize;
    int32_t goodCount;
    int32_t repairableCount;
    int32_t badCount;
    bool secondFound;
    bool printed;
    LeftOutReason leftOut;
};

// The outcome of a signature line: " OK", " NB" (no signature) or " NR" (not read).
enum class SignatureCode : uint8_t { Ok, NoSignature, NotRead };
struct ExaminationNote {
    SignatureCode fat1Signature;
    SignatureCode fat2Signature;
    int32_t looksLikeFat1Count;
    int32_t looksLikeFat2Count;
};

// One sector a repair wrote or tried to write: its LBA, the FAT copy (1 or 2) it
// belongs to, and whether the write succeeded.
struct SectorWriteNote {
    int32_t lba;
    int16_t copy;
    bool written;
};

void NoteRun(const RunNote& run);
// Where the scan is: the default scan once per cylinder, from the cylinder's first sector.
void NoteScanPosition(int32_t lba, int32_t lastLba);
void NoteFatRow(const FatRowNote& row);
// The scan passed its last position; `unreadableCount` candidates could not be read.
void NoteScanDone(int32_t unreadableCount);
void NoteExamination(const ExaminationNote& examination);
// A comparison of two FAT copies (the scan's or the examination's) or a repair is about
// to take pair `pair` (0-based) of `pairCount`.
void NotePairPosition(int32_t pair, int32_t pairCount);
// How a comparison judged pair `pair` (0-based) of the FAT whose row it notes next:
// Unreadable is a pair the row counts as bad because one of its sectors could not be read.
enum class PairClass : uint8_t { Good, Repairable, Bad, Unreadable };
void NotePairClass(int32_t pair, PairClass pairClass);
// A candidate of the scan at `lba` could not be read.
void NoteUnreadableCandidate(int32_t lba);
void NoteSectorWrite(const SectorWriteNote& write);
// A repair's pass is over; `repairedCount` sectors were written.
void NoteRepairDone(int32_t repairedCount);

}  // namespace platform

// The core's side of the door: the whole program, banner to exit code, on the machine
// behind the platform. The platform's start-up calls it; it never returns.
[[noreturn]] void RunQuorvan();
