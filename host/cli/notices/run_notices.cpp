#include "host/cli/notices/run_notices.h"

#include <cstring>

namespace host {

namespace {

constexpr size_t LISTED_FAILURES = 10;  // sectors named; the rest are counted

}  // namespace

std::string WriteFailureNotice(const BiosDisk& disk) {
    const auto& failures = disk.writeFailures;
    if (failures.empty()) return "";
    std::string text = std::to_string(failures.size()) + " of " + std::to_string(disk.writesTried) +
                       " writes to " + disk.storage.Path() + " failed:";
    for (size_t i = 0; i < failures.size() && i < LISTED_FAILURES; ++i)
        text += std::string(i == 0 ? " " : ", ") + "sector " + std::to_string(failures[i].lba) + " (" +
                std::strerror(failures[i].error) + ")";
    if (failures.size() > LISTED_FAILURES)
        text += ", and " + std::to_string(failures.size() - LISTED_FAILURES) + " more";
    return text;
}

}  // namespace host
