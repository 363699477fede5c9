/*
 * Writes the message first, because platform::Exit ends the run.
 */
#include "base/refusal.h"

#include "base/text_output.h"
#include "platform/platform.h"

void Refuse(const char* message, int exitCode) {
    PrintLine(message);
    platform::Exit(exitCode);
}
