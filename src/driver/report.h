// The fixed texts of the report: banner, usage text and header.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"
#include "driver/environment.h"

constexpr int32_t SECTORS_PER_MEGABYTE = 2048;

void PrintBanner();
// The usage text; ends the program with exit code 0.
[[noreturn]] void PrintUsage();

struct HeaderFacts {
    int16_t wordCount;
    const EnvironmentTexts* environment;
    const char* diskArgument;
    const DriveParams* params;
};
void PrintReportHeader(const HeaderFacts& facts);

// The number of sectors in MiB, rounded to the nearest, an exact half to the even neighbour.
int32_t SizeInMegabytes(int32_t sectors);
