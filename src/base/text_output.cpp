/*
 * Sends texts and 32-bit numbers to platform::WriteOutput. NumberText builds the sign place and
 * digits, and PrintNumber, FormatRight and DigitCount all work from its result, so a change to
 * that layout reaches all three.
 */
#include "base/text_output.h"

#include "base/text.h"
#include "platform/platform.h"

namespace {

const char LINE_END[] = "\r\n";

}  // namespace

void PrintText(const char* text) { platform::WriteOutput(text, TextLength(text)); }

void PrintLine(const char* text) {
    PrintText(text);
    platform::WriteOutput(LINE_END, 2);
}

void PrintEmptyLine() { platform::WriteOutput(LINE_END, 2); }

NumberString NumberText(int32_t value) {
    // Digits are taken from the magnitude as unsigned, so INT32_MIN needs no special case.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Enough for the largest magnitude, 2147483648, which has 10 digits.
    char digits[10];
    uint16_t count = 0;
    // Runs at least once, so 0 still gives the digit 0; the digits come out lowest first.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    NumberString out;
    out.chars[out.length++] = value < 0 ? '-' : ' ';
    while (count > 0) out.chars[out.length++] = digits[--count];
    out.chars[out.length] = '\0';
    return out;
}

void PrintNumber(int32_t value, LineEnd end) {
    PrintText(NumberText(value).chars);
    PrintText(" ");
    if (end == LineEnd::End) PrintEmptyLine();
}

FieldString FormatRight(int32_t value, int16_t width) {
    FieldString out;
    if (width <= 0) return out;
    if (width > static_cast<int16_t>(FIELD_ROOM)) width = FIELD_ROOM;
    const NumberString number = NumberText(value);
    // Negative when the number is wider than the field, which then loses characters on the left:
    // 1234 at width 3 gives pad -2 and "234".
    const int16_t pad = static_cast<int16_t>(width - number.length);
    for (int16_t i = 0; i < width; ++i) {
        const int16_t from = static_cast<int16_t>(i - pad);
        out.chars[i] = from < 0 ? ' ' : number.chars[from];
    }
    out.chars[width] = '\0';
    return out;
}

int16_t DigitCount(int32_t value) {
    // The sign place is always one character: -42 has length 3 and 2 digits.
    return static_cast<int16_t>(NumberText(value).length - 1);
}

const char* PickString(int16_t flag, const char* whenSet, const char* whenClear) {
    return flag != 0 ? whenSet : whenClear;
}
