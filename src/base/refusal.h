// How a run ends with a refusal: its message line, then the exit code; nothing follows.
#pragma once

#include "base/exit_codes.h"

[[noreturn]] void Refuse(const char* message, int exitCode = EXIT_REFUSED);
