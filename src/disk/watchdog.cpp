#include "disk/watchdog.h"

void InstallTransferWatchdog() {}
