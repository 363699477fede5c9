/*
 * Checks one given location, compares the two FAT copies there, prints the findings and may hand
 * over to a repair. The command words become a place and size in fatRun, which the comparison, the
 * printed rows and the repairs share, while shape counts and the outcome for the copy 2 signature
 * go to examination. The reset comes first because the counts only grow, and the location must be
 * stored before the comparison starts.
 */
#include "repair/examine.h"

#include "base/refusal.h"
#include "base/text.h"
#include "base/text_output.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/result_table.h"
#include "fatsearch/second_fat.h"
#include "platform/platform.h"
#include "repair/examination_state.h"
#include "repair/fat_shape.h"
#include "repair/location.h"
#include "repair/repair_modes.h"
#include "repair/signature_lines.h"

namespace {

// Range and size tests; on success the FAT's place and size are in fatRun.
void TakeLocation(const CommandWords& words, const DriveParams& params) {
    const LocationWords location = ReadLocationWords(words);
    if (!LocationInRange(location, params)) platform::Exit(EXIT_REFUSED);  // its lines are printed
    // The conversion has no range check of its own and narrows head and sector, so it must follow
    // the range test.
    const Lba fat1Start = LocationStart(location, params);
    if (!FatSizeFits(fat1Start, location.fatSize, params)) Refuse("Fat size not valid here.");
    fatRun.fat1Start = fat1Start;
    fatRun.fatSize = location.fatSize.value;
    fatRun.fat2Start = fat1Start + location.fatSize.value;
}

// Every sector read of FAT shape counts for its copy.
void CountShapes(const PairRead& read) {
    if (read.fat1Read && LooksLikeFat(fatRun.fat1Sector)) ++examination.looksLikeFat1Count;
    if (read.fat2Read && LooksLikeFat(fatRun.fat2Sector)) ++examination.looksLikeFat2Count;
}

void PrintLocationRow(const DriveParams& params) {
    PrintResultHeading();
    PrintResultColumns(fatRun.fat1Start, fatRun.fatSize, fatRun.goodCount, fatRun.repairableCount,
                       fatRun.badCount, params);
    PrintEmptyLine();
}

void PrintShapeCounts() {
    PrintText("Looks like FAT 1:");
    PrintNumber(examination.looksLikeFat1Count, LineEnd::End);
    PrintText("Looks like FAT 2:");
    PrintNumber(examination.looksLikeFat2Count, LineEnd::End);
}

}  // namespace

void ExamineLocation(const CommandWords& words, int16_t wordCount, const DriveParams& params) {
    ResetExaminationState();
    PrintLine("Only 1 location and FAT size examined.");
    PrintEmptyLine();
    TakeLocation(words, params);

    CompareFatPair(params, CountShapes);
    NoteFoundPair();
    PrintLocationRow(params);
    // Taken before a repair starts, as TWINFIX measures its percentage against it: 1000 pairs with
    // 850 good give 150.
    examination.notGoodCount = fatRun.fatSize - fatRun.goodCount;
    const SignatureCodes signatures = PrintSignatureLines(params);
    PrintShapeCounts();
    platform::NoteExamination({signatures.fat1, signatures.fat2, examination.looksLikeFat1Count,
                               examination.looksLikeFat2Count});

    const char* repairKeyword = wordCount == 6 ? words.words[6].chars : "";
    // Neither repair returns, so the exit below is reached only when no repair word was given or
    // the word matches neither.
    if (TextEquals(repairKeyword, "REPAIR")) RepairFatPair(params);
    if (TextEquals(repairKeyword, "TWINFIX")) CopyFat2OverFat1(params);
    platform::Exit(EXIT_OK);
}
