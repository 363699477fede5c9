// What the task-file registers of both ATA channels read, written through the platform
// functions so that the same steps run under QEMU (as ATAPROBE.COM) and on the virtual
// PC, whose answers are then compared line by line.
#pragma once

// One line per step and channel: the registers at offsets 1 to 7 in hex. The steps:
// IDENTIFY DEVICE issued to device 0 and to device 1 (with the words each offers), then
// each device selected in turn, after task-file writes with the other one selected.
void ProbeAtaRegisters();
