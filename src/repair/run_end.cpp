#include "repair/run_end.h"

#include "driver/exit_codes.h"
#include "driver/text_output.h"
#include "platform/platform.h"

void EndRefused(const char* message) {
    PrintLine(message);
    platform::Exit(EXIT_REFUSED);
}

void EndRepair(int32_t repairedCount) {
    platform::NoteRepairDone(repairedCount);
    PrintText("Sectors repaired:  ");
    PrintNumber(repairedCount, LineEnd::End);
    platform::Exit(EXIT_OK);
}
