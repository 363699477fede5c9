/*
 * Takes one run from the command line to the operation that ends it. Words and environment are
 * checked before the geometry is detected, and the geometry is checked before it is copied into
 * driveParams. The header and the chosen operation then work from commandWords and driveParams,
 * which are shared by the helpers here and cleared at the start of the run.
 */
#include "base/environment_value.h"
#include "base/refusal.h"
#include "base/text.h"
#include "base/text_output.h"
#include "disk/geometry.h"
#include "disk/sector_io.h"
#include "disk/watchdog.h"
#include "driver/command_line.h"
#include "driver/environment.h"
#include "driver/report.h"
#include "fatsearch/candidate_scan.h"
#include "fatsearch/fat_state.h"
#include "platform/platform.h"
#include "repair/examine.h"

namespace {

struct DiskArgument {
    const char* text;
    DriveCode code;
};

// The first matching row wins.
constexpr DiskArgument DISK_ARGUMENTS[] = {
    {"1", 128}, {"2", 129}, {"3", 130}, {"4", 131}, {"PM", 1},
    {"PS", 2},  {"SM", 3},  {"SS", 4},  {"IDE", 1},
};

constexpr char DOS_MODE_OVERRIDE[] = "meadow";

// Set afresh by every run.
CommandWords commandWords;
DriveParams driveParams;

// The table can be in upper case because ReadCommandTail has converted the tail. No row has code
// 0, so 0 stands for an unknown argument and leads to the usage text.
DriveCode LookUpDisk(const char* argument) {
    for (const DiskArgument& row : DISK_ARGUMENTS)
        if (TextEquals(row.text, argument)) return row.code;
    return 0;
}

bool DosModeOverridden() {
    const EnvironmentValue value = ReadEnvironmentValue("KALDERON");
    return value.set && TextEquals(value.chars, DOS_MODE_OVERRIDE);
}

void CheckGeometry(const Geometry& g) {
    if (g.cylinders == 0) Refuse("The number of cylinders cannot be detected.");
    if (g.cylinders == -1) Refuse("Disk not found.");
    // Both limits are tested before the exit, so 256 heads with 64 sectors prints two messages.
    bool refused = false;
    if (g.heads > 255) PrintLine("Max 255 heads"), refused = true;
    if (g.sectorsPerTrack > 63) PrintLine("Max 63 sectors."), refused = true;
    if (refused) platform::Exit(EXIT_REFUSED);
}

platform::RunMode RunModeOf(int16_t wordCount) {
    if (wordCount == 1) return platform::RunMode::Scan;
    if (wordCount == 5) return platform::RunMode::Examination;
    // Reached with six words, the sixth already checked by RunQuorvan, so anything but REPAIR is
    // TWINFIX here.
    return TextEquals(commandWords.words[6].chars, "REPAIR") ? platform::RunMode::Repair : platform::RunMode::Twinfix;
}

void NoteRunStart(int16_t wordCount, const Geometry& geometry) {
    platform::NoteRun({driveParams.driveCode, driveParams.cylinders, driveParams.heads, driveParams.sectorsPerTrack,
                       driveParams.biosExtensions == FLAG_TRUE, driveParams.ataLbaMode == FLAG_TRUE,
                       RunModeOf(wordCount), TotalSectors(driveParams), geometry.cutTo32Bits});
}

// Must come before the command line is read, since it clears the words as well as the drive data,
// both sector caches and the FAT results.
void ResetRun() {
    commandWords = CommandWords{};
    driveParams = DriveParams{};
    ResetSectorCaches();
    ResetFatRunState();
}

}  // namespace

void RunQuorvan() {
    ResetRun();
    PrintBanner();
    InstallTransferWatchdog();

    const CommandText tail = ReadCommandTail();
    const int16_t wordCount = SplitWords(tail.chars, commandWords);
    // SplitWords gives 0 for an empty tail and for too many words, so both end here with the usage
    // text.
    if (wordCount != 1 && wordCount != 5 && wordCount != 6) PrintUsage();
    const char* diskArgument = commandWords.words[1].chars;
    if (wordCount == 6 && !TextEquals(commandWords.words[6].chars, "TWINFIX") &&
        !TextEquals(commandWords.words[6].chars, "REPAIR"))
        PrintUsage();

    if (RunningUnderWindowsNt()) Refuse("The program cannot be run in Windows NT.");
    const EnvironmentTexts environment = DetectEnvironment();

    const DriveCode driveCode = LookUpDisk(diskArgument);
    if (driveCode == 0) PrintUsage();
    // Codes 1 to 4 select direct ATA access, which is refused while a Windows answers unless the
    // environment variable overrides it.
    if (!IsBiosDrive(driveCode) && environment.windowsText[0] != '\0' && !DosModeOverridden())
        Refuse("The option can be used in DOS mode.");
    // Argument 3 gives code 130; if the highest BIOS code is 129, that disk is absent.
    if (IsBiosDrive(driveCode) && HighestBiosDriveCode() < driveCode) Refuse("Disk not found.", EXIT_OK);

    const Geometry geometry = DetectGeometry(driveCode, driveParams);
    CheckGeometry(geometry);
    // The geometry fields are set only after CheckGeometry. biosExtensions and ataLbaMode are not
    // assigned here, so they keep what DetectGeometry left; clearing driveParams at this point
    // would lose them.
    driveParams.driveCode = driveCode;
    driveParams.cylinders = geometry.cylinders;
    driveParams.heads = geometry.heads;
    driveParams.sectorsPerTrack = geometry.sectorsPerTrack;

    // Needs the completed driveParams, from which it also computes the total sector count.
    NoteRunStart(wordCount, geometry);
    PrintReportHeader({wordCount, &environment, diskArgument, &driveParams});
    // Both operations end the program.
    if (wordCount == 1)
        ScanDiskForFats(driveParams);
    else
        ExamineLocation(commandWords, wordCount, driveParams);
}
