/*
 * Writes the opening of the report and the usage text. Fixed text lies in arrays of lines that one
 * template prints, and the description is shared by the usage text and the header. The header adds
 * the facts of the run, read through the pointers in HeaderFacts, which must stay valid during the
 * call.
 */
#include "driver/report.h"

#include "base/exit_codes.h"
#include "base/text_output.h"
#include "platform/platform.h"

namespace {

const char* const DESCRIPTION[] = {
    "Searches for FAT's and gives an estimate of the condition.",
    "Only some types of errors are detected. If the disk is",
    "larger than supported by BIOS, the supported part is examined.",
};

const char* const USAGE[] = {
    "",
    "Usage: Quorvan <disknumber> [<cyl> <head> <sect> <size> [repair]]",
    "",
    "<disknumber>   1, 2, 3 or 4.",
    "",
    "Only some types of FAT errors can be corrected. So far: Only use",
    "this option, if recommended by me. However: Only sectors damaged",
    "by DOS fdisk can be written to. Only FAT's with no 'bad' FAT sectors",
    "can be repaired by Quorvan.",
    "",
    "The output can be redirected. To write the report for drive 1 to the",
    "file qv1.txt, use: quorvan 1 > qv1.txt",
};

const char* const HEADER_NOTES[] = {
    "FAT size is reported in sectors. 'Bad' refers to not easy",
    "repairable FAT sectors.",
    "",
};

// Takes the array by reference so that its length is known; a table can grow without a count or an
// end mark.
template <typename Lines>
void PrintLines(const Lines& lines) {
    for (const char* line : lines) PrintLine(line);
}

void PrintOsLine(const EnvironmentTexts& environment, int32_t sectors) {
    PrintText("OS:  ");
    PrintText(environment.dosText);
    // An empty windowsText means that no Windows was found; the gap before it is then dropped as
    // well.
    const int16_t hasWindows = environment.windowsText[0] != '\0' ? FLAG_TRUE : FLAG_FALSE;
    PrintText(PickString(hasWindows, "   ", ""));
    PrintText(PickString(hasWindows, environment.windowsText, ""));
    PrintText("      MB:");
    PrintNumber(SizeInMegabytes(sectors), LineEnd::End);
}

void PrintDiskLine(const char* diskArgument, const DriveParams& params) {
    if (IsBiosDrive(params.driveCode)) {
        PrintText("Disk number:");
        // BIOS codes start at 128, so 128 is shown as disk 1 and 131 as disk 4. Other drives are
        // shown by the argument the user typed.
        PrintNumber(params.driveCode - 127, LineEnd::Open);
    } else {
        PrintText("Disk number: ");
        PrintText(diskArgument);
    }
    PrintText("  Cylinders:");
    PrintNumber(params.cylinders, LineEnd::Open);
    PrintText("  Heads:");
    PrintNumber(params.heads, LineEnd::Open);
    PrintText("  Sectors:");
    PrintNumber(params.sectorsPerTrack, LineEnd::End);
}

}  // namespace

void PrintBanner() {
    PrintEmptyLine();
    PrintLine("Quorvan, version 1.22.");
    PrintLine("Copyright (C) 2026 the Quorvan developers.");
    PrintEmptyLine();
}

void PrintUsage() {
    PrintLines(DESCRIPTION);
    PrintLines(USAGE);
    platform::Exit(EXIT_OK);
}

void PrintReportHeader(const HeaderFacts& facts) {
    PrintLines(DESCRIPTION);
    PrintLines(HEADER_NOTES);
    // Six words mean either REPAIR or TWINFIX, so the notice appears for both.
    if (facts.wordCount == 6) {
        PrintLine("*** Will attempt FAT repair if needed and possible. ***");
        PrintEmptyLine();
    }
    PrintOsLine(*facts.environment, TotalSectors(*facts.params));
    PrintEmptyLine();
    PrintDiskLine(facts.diskArgument, *facts.params);
    PrintEmptyLine();
}

int32_t SizeInMegabytes(int32_t sectors) {
    int32_t whole = sectors / SECTORS_PER_MEGABYTE;
    const int32_t rest = sectors % SECTORS_PER_MEGABYTE;
    const int32_t half = SECTORS_PER_MEGABYTE / 2;
    // An exact half moves only an odd result: 3072 sectors are 1.5 and give 2, while 5120 are 2.5
    // and stay at 2.
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
    // Division truncates toward zero, so a negative count has a negative rest and is rounded the
    // same way downward: -3072 gives -2.
    if (rest < -half || (rest == -half && (whole & 1) != 0)) --whole;
    return whole;
}
