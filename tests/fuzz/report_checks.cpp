/*
 * Picks a program's text report apart so that its figures can be compared with expected ones.
 * ReportLines does the splitting for the functions that look at single lines, and NumberAfter
 * reads the labelled numbers; a figure that is missing or unreadable comes back as nullopt rather
 * than zero. TailWords works on a command tail instead of a report.
 */
#include "report_checks.h"

#include <sstream>

namespace fuzzing {

namespace {

constexpr char RESULT_HEADING[] = "---Start CHS   --Size   --Good   Repairable   ---Bad";
constexpr char DISK_LINE_START[] = "Disk number:";
constexpr char REPAIRED_START[] = "Sectors repaired:";

// Takes the first occurrence of the label, skips blanks and reads up to the first character that
// cannot belong to the number. A value too large for int64_t also gives nullopt.
std::optional<int64_t> NumberAfter(const std::string& line, const std::string& label) {
    const size_t at = line.find(label);
    if (at == std::string::npos) return std::nullopt;
    std::istringstream in(line.substr(at + label.size()));
    int64_t value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

}  // namespace

bool EveryLineEndsInCrLf(const std::string& report) {
    for (size_t i = 0; i < report.size(); ++i) {
        if (report[i] == '\r' && (i + 1 == report.size() || report[i + 1] != '\n')) return false;
        if (report[i] == '\n' && (i == 0 || report[i - 1] != '\r')) return false;
    }
    // The loop accepts "a\r\nb", since each CR and LF in it is paired; this test rejects it for
    // its unfinished last line, and rejects an empty report.
    return report.size() >= 2 && report.compare(report.size() - 2, 2, "\r\n") == 0;
}

std::vector<std::string> ReportLines(const std::string& report) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(report.substr(start, end - start));
    // An unterminated last line is kept, and so are empty lines: "a\r\n\r\nb" gives "a", "" and
    // "b".
    if (start < report.size()) lines.push_back(report.substr(start));
    return lines;
}

std::optional<ReportGeometry> DiskLineGeometry(const std::string& report) {
    for (const std::string& line : ReportLines(report)) {
        // rfind with position 0 tests only the start of the line. The first line that passes
        // decides the result, even if one of its numbers is missing.
        if (line.rfind(DISK_LINE_START, 0) != 0) continue;
        const auto c = NumberAfter(line, "Cylinders:");
        const auto h = NumberAfter(line, "Heads:");
        const auto s = NumberAfter(line, "Sectors:");
        if (!c || !h || !s) return std::nullopt;
        return ReportGeometry{*c, *h, *s};
    }
    return std::nullopt;
}

std::vector<ResultRow> ResultRows(const std::string& report) {
    std::vector<ResultRow> rows;
    bool inTable = false;
    for (const std::string& line : ReportLines(report)) {
        if (line == RESULT_HEADING) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        std::istringstream in(line);
        ResultRow r;
        std::string rest;
        // A row is exactly seven numbers, so "1 0 2 99 95 4 0" counts, while an eighth word, a
        // blank line or other text closes the table. A later heading opens it again, and its rows
        // join the same list.
        if (!(in >> r.cylinder >> r.head >> r.sector >> r.size >> r.good >> r.repairable >> r.bad) || (in >> rest)) {
            inTable = false;
            continue;
        }
        rows.push_back(r);
    }
    return rows;
}

std::optional<int64_t> SectorsRepaired(const std::string& report) {
    for (const std::string& line : ReportLines(report))
        if (line.rfind(REPAIRED_START, 0) == 0) return NumberAfter(line, REPAIRED_START);
    return std::nullopt;
}

bool HasLine(const std::string& report, const std::string& wanted) {
    for (const std::string& line : ReportLines(report))
        if (line == wanted) return true;
    return false;
}

std::string AfterDiskLine(const std::string& report) {
    const size_t at = report.find(DISK_LINE_START);
    // Without a disk line the whole report is returned; with an unterminated one, nothing follows
    // it.
    if (at == std::string::npos) return report;
    const size_t end = report.find("\r\n", at);
    return end == std::string::npos ? std::string() : report.substr(end + 2);
}

std::vector<std::string> TailWords(const std::string& tail) {
    // The last element is the word being built, and a space starts a new one only if it is not
    // empty, so runs of spaces collapse. A tab stays part of its word, and "  1   2.5 repair\r
    // junk" gives "1", "2.5" and "REPAIR".
    std::vector<std::string> words(1);
    for (char c : tail) {
        if (c == '\r' || c == '\0') break;
        if (c == ' ') {
            if (!words.back().empty()) words.emplace_back();
            continue;
        }
        words.back() += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

}  // namespace fuzzing
