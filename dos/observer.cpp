// What the core tells about its run: nothing on DOS listens, the report says it all.
#include "platform/platform.h"

namespace platform {

void NoteRun(const RunNote&) {}
void NoteScanPosition(int32_t, int32_t) {}
void NoteFatRow(const FatRowNote&) {}
void NoteScanDone(int32_t) {}
void NoteExamination(const ExaminationNote&) {}
void NotePairPosition(int32_t, int32_t) {}
void NotePairClass(int32_t, PairClass) {}
void NoteUnreadableCandidate(int32_t) {}
void NoteSectorWrite(const SectorWriteNote&) {}
void NoteRepairDone(int32_t) {}

}  // namespace platform
