// How everything the program says is written: CR LF line ends, numbers with a sign
// place, right-justified table fields.
#pragma once

#include <stdint.h>

constexpr uint16_t NUMBER_TEXT_ROOM = 12;  // "-2147483648" and a NUL
constexpr uint16_t FIELD_ROOM = 32;

struct NumberString {
    char chars[NUMBER_TEXT_ROOM] = {};
    uint16_t length = 0;
};

struct FieldString {
    char chars[FIELD_ROOM + 1] = {};
};

enum class LineEnd { Open, End };

void PrintText(const char* text);
void PrintLine(const char* text);
void PrintEmptyLine();

// Sign place (blank or "-") followed by the decimal digits.
NumberString NumberText(int32_t value);
// NumberText, one trailing blank, then the line left open or ended.
void PrintNumber(int32_t value, LineEnd end);
// The last `width` characters of `width` blanks followed by NumberText (width ≤ FIELD_ROOM).
FieldString FormatRight(int32_t value, int16_t width);
// The number of decimal digits of `value`, without its sign.
int16_t DigitCount(int32_t value);

const char* PickString(int16_t flag, const char* whenSet, const char* whenClear);
