// The platform functions on Linux: each forwards to the current virtual PC.
#include <cstring>

#include "host/pc/program_exit.h"
#include "host/pc/virtual_pc.h"
#include "platform/platform.h"

namespace platform {

namespace {
// Needs a current PC, which RunProgram sets for the length of a run; before any is set the pointer
// is null.
host::VirtualPc& Pc() { return *host::VirtualPc::Current(); }

// Hands a note to the run's observer, when the host program set one, then its kind.
template <typename Note, typename... Values>
void Tell(host::NoteKind kind, Note note, const Values&... values) {
    // Looked up afresh for each note, so an observer set or removed during the run takes effect
    // from the next note.
    host::RunObserver* o = Pc().observer;
    if (o == nullptr) return;
    (o->*note)(values...);
    // Comes last, so an observer that stops the run from here has already received the note's
    // values.
    o->Noted(kind);
}
}  // namespace

void Interrupt(uint8_t vector, Registers& regs) { Pc().Interrupt(vector, regs); }
uint8_t PortIn8(uint16_t port) { return Pc().PortIn8(port); }
void PortOut8(uint16_t port, uint8_t value) { Pc().PortOut8(port, value); }
uint16_t PortIn16(uint16_t port) { return Pc().PortIn16(port); }
// Reading can itself move time on: a VirtualClock with readsPerTick set counts each call.
uint32_t TimerTicks() { return Pc().GetClock().Ticks(); }

bool GetEnvironment(const char* name, char* out, size_t room) {
    const auto& environment = Pc().environment;
    const auto found = environment.find(name);
    if (found == environment.end() || room == 0) return false;
    // One byte is kept for the terminator. A longer value is cut and still reported as found:
    // "ABCDE" with a room of 4 gives "ABC".
    const size_t n = std::min(found->second.size(), room - 1);
    std::memcpy(out, found->second.data(), n);
    out[n] = '\0';
    return true;
}

size_t CommandTail(char* out, size_t room) {
    const std::string& tail = Pc().commandTail;
    // The tail ends at a carriage return, at its own end or when one byte of room is left. The
    // caller must provide at least that byte, since the terminator is written even for an empty
    // tail.
    size_t n = 0;
    while (n < tail.size() && n + 1 < room && tail[n] != '\r') ++n;
    std::memcpy(out, tail.data(), n);
    out[n] = '\0';
    return n;
}

void WriteOutput(const char* bytes, size_t count) { Pc().Write(bytes, count); }

// Never returns to the core: the exception unwinds its frames up to RunProgram, so a catch-all
// handler on the way would swallow the exit.
void Exit(int code) { throw host::ProgramExit{code}; }

// Outside the lent buffer the address holds only until the slot is reused, so it should be used
// soon after it is made.
FarPointer ToFarPointer(const void* p) { return Pc().Memory().Map(p); }

RunOptions GetRunOptions() { return Pc().runOptions; }

// The kind and the member function are paired by hand in each of these calls; Tell cannot notice a
// mismatch.
void NoteRun(const RunNote& run) { Tell(host::NoteKind::Run, &host::RunObserver::Run, run); }
void NoteScanPosition(int32_t lba, int32_t lastLba) { Tell(host::NoteKind::ScanPosition, &host::RunObserver::ScanPosition, lba, lastLba); }
void NoteFatRow(const FatRowNote& row) { Tell(host::NoteKind::FatRow, &host::RunObserver::FatRow, row); }
void NoteScanDone(int32_t unreadableCount) { Tell(host::NoteKind::ScanDone, &host::RunObserver::ScanDone, unreadableCount); }
void NoteExamination(const ExaminationNote& examination) { Tell(host::NoteKind::Examination, &host::RunObserver::Examination, examination); }
void NotePairPosition(int32_t pair, int32_t pairCount) { Tell(host::NoteKind::PairPosition, &host::RunObserver::PairPosition, pair, pairCount); }
void NotePairClass(int32_t pair, PairClass pairClass) { Tell(host::NoteKind::PairClass, &host::RunObserver::PairClass, pair, pairClass); }
void NoteUnreadableCandidate(int32_t lba) { Tell(host::NoteKind::UnreadableCandidate, &host::RunObserver::UnreadableCandidate, lba); }
void NoteSectorWrite(const SectorWriteNote& write) { Tell(host::NoteKind::SectorWrite, &host::RunObserver::SectorWrite, write); }
void NoteRepairDone(int32_t repairedCount) { Tell(host::NoteKind::RepairDone, &host::RunObserver::RepairDone, repairedCount); }

}  // namespace platform
