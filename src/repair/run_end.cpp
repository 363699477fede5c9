/*
 * Reports the repair count to the platform, prints it and ends the program.
 */
#include "repair/run_end.h"

#include "base/exit_codes.h"
#include "base/text_output.h"
#include "platform/platform.h"

void EndRepair(int32_t repairedCount) {
    platform::NoteRepairDone(repairedCount);
    PrintText("Sectors repaired:  ");
    PrintNumber(repairedCount, LineEnd::End);
    platform::Exit(EXIT_OK);
}
