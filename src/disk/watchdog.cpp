#include "disk/watchdog.h"

#include "base/exit_codes.h"
#include "base/text_output.h"
#include "platform/platform.h"

namespace {

struct TransferWatchdog {
    bool armed;
    int32_t watchdogCount;  // periods ended since arming
    uint32_t periodStart;   // tick count at which the running period began
};

TransferWatchdog watchdog;

[[noreturn]] void TimeOut() {
    DisarmWatchdog();
    PrintEmptyLine();
    PrintLine("Disk timeout.");
    platform::Exit(EXIT_DISK_TIMEOUT);
}

}  // namespace

void InstallTransferWatchdog() { DisarmWatchdog(); }

void ArmWatchdog() {
    watchdog.armed = true;
    watchdog.watchdogCount = 0;
    watchdog.periodStart = platform::TimerTicks();
}

void DisarmWatchdog() { watchdog.armed = false; }

void PollWatchdog() {
    if (!watchdog.armed) return;
    const uint32_t now = platform::TimerTicks();
    // The difference survives the counter wrapping; a count that went back (the BIOS
    // restarts it at midnight) restarts the running period instead of ending it.
    const int32_t elapsed = static_cast<int32_t>(now - watchdog.periodStart);
    if (elapsed < 0) {
        watchdog.periodStart = now;
        return;
    }
    for (int32_t left = elapsed; left >= WATCHDOG_PERIOD_TICKS; left -= WATCHDOG_PERIOD_TICKS) {
        watchdog.periodStart += WATCHDOG_PERIOD_TICKS;
        if (++watchdog.watchdogCount > WATCHDOG_PERIOD_LIMIT) TimeOut();
    }
}
