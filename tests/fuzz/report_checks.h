// Reading a whole run's report back: its line ends, the geometry of its disk line, its
// result rows, the repair summary; and the words of a command tail as the program splits them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzzing {

// Every line ends in CR LF, no CR or LF stands alone, the report ends with a line end.
bool EveryLineEndsInCrLf(const std::string& report);

std::vector<std::string> ReportLines(const std::string& report);

struct ReportGeometry {
    int64_t cylinders = 0, heads = 0, sectors = 0;
};
std::optional<ReportGeometry> DiskLineGeometry(const std::string& report);

struct ResultRow {
    int64_t cylinder = 0, head = 0, sector = 0, size = 0, good = 0, repairable = 0, bad = 0;
};
std::vector<ResultRow> ResultRows(const std::string& report);

std::optional<int64_t> SectorsRepaired(const std::string& report);
bool HasLine(const std::string& report, const std::string& line);
// The report from the line after its disk line on.
std::string AfterDiskLine(const std::string& report);

// Upper-cased words of the tail up to its first CR or NUL, split at blanks.
std::vector<std::string> TailWords(const std::string& tail);

}  // namespace fuzzing
