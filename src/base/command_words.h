// The words of the command line: split by the driver, read by the examination.
#pragma once

#include <stdint.h>

constexpr int16_t MAX_COMMAND_WORDS = 20;
constexpr uint16_t COMMAND_TAIL_ROOM = 128;  // a DOS command tail holds at most 127 bytes

struct CommandText {
    char chars[COMMAND_TAIL_ROOM] = {};
};

// Words 1 to MAX_COMMAND_WORDS; element 0 is unused so that word i is words[i].
struct CommandWords {
    CommandText words[MAX_COMMAND_WORDS + 1];
};
