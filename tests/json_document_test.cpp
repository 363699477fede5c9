// The whole JSON report of runs that fill every part the findings give (the file system,
// where it lies, its listing, its recovery, the rebuild's plan), against documents kept in
// tests/golden/: a change of any byte of the report shows here. The folder of the run and
// the program's version are the only parts put aside.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "hostile_fat.h"
#include "program_run.h"

namespace {

using hostile_fat::ATTR_FILE;
using hostile_fat::ATTR_FOLDER;
using hostile_fat::ShortEntry;

// The report with the run's folder as <folder> and the version as <version>.
std::string Normalized(std::string text, const std::string& folder) {
    for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "<folder>");
    const std::string key = "\"version\": \"";
    if (const size_t at = text.find(key); at != std::string::npos)
        text.replace(at + key.size(), text.find('"', at + key.size()) - at - key.size(), "<version>");
    return text;
}

std::string GoldenPath(const std::string& name) { return std::string(QUORVAN_SOURCE_DIR) + "/tests/golden/" + name; }

// A file, a folder holding one, and two files whose chains share a cluster.
bool AddFiles(const hostile_fat::Fat16& fs) {
    return fs.Root(0, ShortEntry("HELLO   TXT", ATTR_FILE, 2, 5) + ShortEntry("DOCS       ", ATTR_FOLDER, 3, 0) +
                          ShortEntry("ONE     BIN", ATTR_FILE, 5, 4096) + ShortEntry("TWO     BIN", ATTR_FILE, 6, 4096)) &&
           fs.Chain(2, 1) && fs.Data(2, "hello") && fs.Chain(3, 1) && fs.Dots(3, 0) &&
           fs.InCluster(3, 2, ShortEntry("NOTE    TXT", ATTR_FILE, 4, 3)) && fs.Chain(4, 1) && fs.Data(4, "abc") &&
           fs.Link(5, 7) && fs.Link(6, 7) && fs.Link(7, hostile_fat::END);
}

class JsonDocument : public testing::TestWithParam<const char*> {};

TEST_P(JsonDocument, IsTheKeptOneByteForByte) {
    program_run::Folder folder;
    hostile_fat::Fat16 fs;
    if (!fs.Make(folder / "disk.img")) GTEST_SKIP() << "mkfs.fat missing: run tools/setup.sh";
    ASSERT_TRUE(AddFiles(fs));
    const std::string name = GetParam();
    if (name == "wiped") {
        ASSERT_TRUE(program_run::Shell("dd if=/dev/zero of='" + fs.Image() + "' bs=512 count=1 conv=notrunc status=none"));
    }
    const std::string json = folder / "run.json";
    const program_run::Ended run =
        program_run::Quorvan({"--deep", "--file-systems", "--list", "--recover", folder / "out", "--rebuild", "--dry-run",
                              "--json", json, "--disk", fs.Image(), "1"},
                             {{"TZ", "UTC"}});
    ASSERT_TRUE(program_run::Exists(json)) << run.err;
    const std::string document = Normalized(program_run::ReadFile(json), folder.Path());
    const std::string golden = GoldenPath(name + ".json");
    if (std::getenv("QUORVAN_WRITE_GOLDEN") != nullptr) std::ofstream(golden) << document;
    EXPECT_EQ(document, program_run::ReadFile(golden)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, JsonDocument, testing::Values("intact", "wiped"));

}  // namespace
