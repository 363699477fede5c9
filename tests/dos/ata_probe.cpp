// ATAPROBE.COM: the ATA register probe as a program of its own, for QEMU.
#include "ata_register_probe.h"
#include "platform/platform.h"

void RunQuorvan() {
    ProbeAtaRegisters();
    platform::Exit(0);
}
