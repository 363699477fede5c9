#include "disk/ata_disk.h"

// The ATA positions are not driven yet: every position behaves as one whose device
// does not answer.
int16_t AtaReadSector(SectorBuffer&, Lba, const DriveParams&) { return FLAG_FALSE; }

int16_t AtaIdentify(DriveCode, IdentifyBlock&) { return FLAG_FALSE; }
