// The command tail as DOS hands it over, and its words.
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

// The tail without leading blanks, ending before CR or NUL, a to z turned to upper case.
CommandText ReadCommandTail();

// Fills `words` with the blank-separated words of `text` and returns their count;
// 0 for an empty text or for more than MAX_COMMAND_WORDS words.
int16_t SplitWords(const char* text, CommandWords& words);

bool TextEquals(const char* a, const char* b);
