// The request to DOS to lock the physical drive before a repair writes to it.
#pragma once

#include "disk/drive_params.h"

// int 21h AX=440Dh CX=084Bh (generic IOCTL, lock physical volume), BL the BIOS drive
// number, BH lock level 1, DX permission 1. Whether DOS grants it is not acted upon.
void LockPhysicalDrive(DriveCode driveCode);
