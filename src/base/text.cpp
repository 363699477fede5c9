/*
 * Plain loops up to the terminating NUL, which a text must have.
 */
#include "base/text.h"

bool TextEquals(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    // Equal only if both ended together: "AB" against "ABC" compares NUL with C.
    return *a == *b;
}

size_t TextLength(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void ToUpperCase(char* text) {
    for (; *text != '\0'; ++text) *text = UpperCase(*text);
}
