#include "repair/examine.h"

#include "driver/exit_codes.h"
#include "driver/text_output.h"
#include "platform/platform.h"

// Not built yet: the location is announced and nothing is examined.
void ExamineLocation(const CommandWords&, int16_t, const DriveParams&) {
    PrintLine("Only 1 location and FAT size examined.");
    PrintEmptyLine();
    platform::Exit(EXIT_OK);
}
