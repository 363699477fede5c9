/*
 * Asks the platform for one variable and records whether it was set.
 */
#include "base/environment_value.h"

#include "platform/platform.h"

EnvironmentValue ReadEnvironmentValue(const char* name) {
    EnvironmentValue value;
    value.set = platform::GetEnvironment(name, value.chars, sizeof value.chars);
    return value;
}
