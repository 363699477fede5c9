// The result table: its heading and one row per FAT found.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"

constexpr char RESULT_HEADING[] = "---Start CHS   --Size   --Good   Repairable   ---Bad";

void PrintResultHeading();
// The row of a compared pair, without the heading.
void PrintResultColumns(Lba fat1Start, int32_t fatSize, int32_t goodCount, int32_t repairableCount,
                        int32_t badCount, const DriveParams& params);

// The scan's rows: each adds 1 to the row count and prints the heading before the first.
void PrintResultRow(Lba fat1Start, int32_t fatSize, int32_t goodCount, int32_t repairableCount,
                    int32_t badCount, const DriveParams& params);
void PrintNotFoundRow(Lba fat1Start, const DriveParams& params);
