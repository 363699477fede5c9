// Which system the program runs under: Windows NT, the true DOS version, a running Windows.
#pragma once

#include <stdint.h>

constexpr uint16_t VERSION_TEXT_ROOM = 24;

struct EnvironmentTexts {
    char dosText[VERSION_TEXT_ROOM] = {};      // "DOS 7.10"
    char windowsText[VERSION_TEXT_ROOM] = {};  // "WINDOWS 4.10", or empty without Windows
};

bool RunningUnderWindowsNt();
EnvironmentTexts DetectEnvironment();

// Decimal digits of `minor`, a "0" put in front of a single digit.
void VersionMinorText(uint16_t minor, char* out);
