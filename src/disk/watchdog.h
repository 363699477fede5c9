// Bounds each direct ATA operation to about eleven seconds.
#pragma once

// Installed once at start, disarmed.
void InstallTransferWatchdog();
