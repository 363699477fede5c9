// Bounds each direct ATA operation to about eleven seconds. While armed, the periods of
// 18 timer ticks are counted at every step of the waiting loops; the eleventh period
// ends the program with an empty line, "Disk timeout." and exit code 3.
#pragma once

#include <stdint.h>

constexpr int32_t WATCHDOG_PERIOD_TICKS = 18;  // about 0.99 s at 18.2 ticks per second
constexpr int32_t WATCHDOG_PERIOD_LIMIT = 10;  // periods an operation may take

// Installed once at start, disarmed.
void InstallTransferWatchdog();

// Starts a full period with the count at 0.
void ArmWatchdog();
// Stops the periods; one that has ended but was not yet acted upon is discarded.
void DisarmWatchdog();

// One step of a waiting loop: acts on every period that has ended since the last step.
void PollWatchdog();
