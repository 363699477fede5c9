/*
 * Runs the shell tools behind real disk images and rebuilds the scan table's text, so that a test
 * can compare it with the part of the report after the header.
 */
#include "deep_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace deep_testing {

bool HaveTools() {
    return std::system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && "
                       "command -v sfdisk >/dev/null") == 0;
}

// A failed assertion returns from this function alone; the calling test goes on.
void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

const std::string HEADING = "---Start CHS   --Size   --Good   Repairable   ---Bad\r\n";

// With 16 heads and 63 sectors, LBA 2017 prints as 2 0 2. Good and repairable together must not
// exceed `size`, or the unsigned bad count wraps.
std::string Row(const host::BiosGeometry& g, uint64_t lba, uint32_t size, uint32_t good, uint32_t repairable) {
    char text[80];
    std::snprintf(text, sizeof text, "%5u%4u%3u%9u%9u%13u%9u\r\n", static_cast<unsigned>(lba / (g.heads * g.sectors)),
                  static_cast<unsigned>(lba / g.sectors % g.heads), static_cast<unsigned>(lba % g.sectors + 1), size,
                  good, repairable, size - good - repairable);
    return text;
}

std::string ScanPart(const std::string& output) {
    const std::string diskLine = "Disk number:";
    // Without a "Disk number:" line the search starts at npos and finds nothing, so the whole
    // output comes back.
    const size_t at = output.find("\r\n\r\n", output.find(diskLine));
    return at == std::string::npos ? output : output.substr(at + 4);
}

}  // namespace deep_testing
