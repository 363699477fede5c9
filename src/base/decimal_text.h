// The text-to-number rule of the command line and of KDHEADS: a leading decimal number,
// its fraction rounded to the nearest integer, an exact half to the even neighbour.
#pragma once

#include <stdint.h>

struct DecimalValue {
    int32_t value = 0;      // saturated at the 32-bit limits when `overflow` is set
    bool overflow = false;  // the rounded number lies outside the 32-bit signed range
};

// Leading blanks are skipped and one sign is allowed; reading stops at the first
// character that cannot continue the number. Text without a leading number gives 0.
DecimalValue ParseDecimal(const char* text);
