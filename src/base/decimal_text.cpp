/*
 * Reads a decimal number at the front of a text, after any spaces, and rounds it to a 32-bit
 * integer. ParseDecimal gathers the digits as an unsigned magnitude, lets RoundsUp judge the
 * fraction, and applies sign and range last. Text behind the number is ignored.
 */
#include "base/decimal_text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr uint32_t MAGNITUDE_LIMIT = 0x80000000u;  // |INT32_MIN|

// Adds one decimal digit to `magnitude`, sticking at MAGNITUDE_LIMIT + 1 once past it.
uint32_t AppendDigit(uint32_t magnitude, char digit) {
    const uint32_t d = static_cast<uint32_t>(digit - '0');
    // Tested before multiplying, so nothing wraps: 214748364 still takes an 8 but not a 9.
    if (magnitude > (MAGNITUDE_LIMIT - d) / 10u) return MAGNITUDE_LIMIT + 1u;
    return magnitude * 10u + d;
}

// True when the fraction digits at `p` round the magnitude up (half to even).
bool RoundsUp(const char* p, uint32_t magnitude) {
    if (!IsDigit(*p)) return false;
    const char first = *p++;
    bool restNonZero = false;
    while (IsDigit(*p)) restNonZero |= (*p++ != '0');
    if (first > '5') return true;
    if (first < '5') return false;
    // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, but 2.51 gives 3.
    return restNonZero || (magnitude & 1u) != 0;
}

}  // namespace

DecimalValue ParseDecimal(const char* text) {
    while (*text == ' ') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = (*text++ == '-');
    if (!IsDigit(*text) && !(*text == '.' && IsDigit(text[1]))) return {};
    uint32_t magnitude = 0;
    while (IsDigit(*text)) magnitude = AppendDigit(magnitude, *text++);
    if (*text == '.' && RoundsUp(text + 1, magnitude) && magnitude <= MAGNITUDE_LIMIT) ++magnitude;

    DecimalValue out;
    if (negative) {
        out.overflow = magnitude > MAGNITUDE_LIMIT;
        // Unsigned negation also reaches INT32_MIN, whose magnitude has no positive int32_t.
        out.value = out.overflow ? INT32_MIN : static_cast<int32_t>(0u - magnitude);
    } else {
        out.overflow = magnitude > MAGNITUDE_LIMIT - 1u;
        out.value = out.overflow ? INT32_MAX : static_cast<int32_t>(magnitude);
    }
    return out;
}
