// The command tail as DOS hands it over, and its words.
#pragma once

#include <stdint.h>

#include "base/command_words.h"

// The tail without leading blanks, ending before CR or NUL, a to z turned to upper case.
CommandText ReadCommandTail();

// Fills `words` with the blank-separated words of `text` and returns their count;
// 0 for an empty text or for more than MAX_COMMAND_WORDS words.
int16_t SplitWords(const char* text, CommandWords& words);
