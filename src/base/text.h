// Rules for NUL-terminated texts: comparison and upper-casing of the letters a to z.
#pragma once

#include <stddef.h>

bool TextEquals(const char* a, const char* b);
size_t TextLength(const char* text);

// a to z turned to A to Z; every other character as it is.
char UpperCase(char c);
void ToUpperCase(char* text);
