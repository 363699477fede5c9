/*
 * Prints the result table field by field, each right-aligned to a fixed width that matches the
 * heading. The scan's rows go through CountRow, which uses the row count in fatRun to put the
 * heading before the first; PrintResultColumns bypasses it, so its caller prints the heading.
 */
#include "fatsearch/result_table.h"

#include "base/text_output.h"
#include "fatsearch/fat_state.h"

namespace {

void PrintField(int32_t value, int16_t width) { PrintText(FormatRight(value, width).chars); }

// Start cylinder, head and sector at widths 5, 4 and 3; a cylinder of more than five
// digits widens its field rather than lose digits.
void PrintStartChs(Lba fat1Start, const DriveParams& params) {
    const ChsAddress chs = LbaToChs(fat1Start, params);
    // Cylinder 12345 keeps width 5; 123456 takes 6 and shifts the rest of its row right by one.
    const int16_t digits = DigitCount(chs.cylinder);
    PrintField(chs.cylinder, digits > 5 ? digits : 5);
    PrintField(chs.head, 4);
    PrintField(chs.sector, 3);
}

void CountRow() {
    // Counts before it tests, so only the step from 0 to 1 prints the heading.
    if (++fatRun.rowCount == 1) PrintResultHeading();
}

}  // namespace

void PrintResultHeading() { PrintLine(RESULT_HEADING); }

void PrintResultColumns(Lba fat1Start, int32_t fatSize, int32_t goodCount, int32_t repairableCount,
                        int32_t badCount, const DriveParams& params) {
    PrintStartChs(fat1Start, params);
    PrintField(fatSize, 9);
    PrintField(goodCount, 9);
    PrintField(repairableCount, 13);
    PrintField(badCount, 9);
    PrintEmptyLine();
}

void PrintResultRow(Lba fat1Start, int32_t fatSize, int32_t goodCount, int32_t repairableCount,
                    int32_t badCount, const DriveParams& params) {
    CountRow();
    PrintResultColumns(fat1Start, fatSize, goodCount, repairableCount, badCount, params);
}

void PrintNotFoundRow(Lba fat1Start, const DriveParams& params) {
    CountRow();
    PrintStartChs(fat1Start, params);
    PrintLine("   Second FAT not found.");
}
