// The value of one environment variable of the process.
#pragma once

#include <stdint.h>

constexpr uint16_t ENVIRONMENT_VALUE_ROOM = 128;  // a longer value is cut

struct EnvironmentValue {
    bool set = false;
    char chars[ENVIRONMENT_VALUE_ROOM] = {};
};

EnvironmentValue ReadEnvironmentValue(const char* name);
