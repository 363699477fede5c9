// Names from a damaged disk made into single path components, and the folder that takes
// them: never a path, never through a link, never over an entry already there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error_print.h"
#include "host/filesystem/recover/output_folder.h"
#include "host/filesystem/recover/safe_name.h"
#include "program_run.h"

namespace {

TEST(SafeName, EscapesWhatCouldMakeAPathOrBreakALine) {
    const struct {
        std::string name, expected;
    } cases[] = {
        {"report.txt", "report.txt"},
        {"a/b", "a%2Fb"},
        {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"", "%00"},
        {"100%", "100%25"},
        {"bell\x07" "and\nline", "bell%07and%0Aline"},
        {"del\x7F", "del%7F"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                // UTF-8 as it is
        {"bad\xC3(", "bad%C3("},                       // a lead byte without its follower
        {"\xED\xA0\x80", "%ED%A0%80"},                 // a surrogate is not UTF-8
        {"\xC0\xAF", "%C0%AF"},                        // an overlong '/'
    };
    for (const auto& c : cases) EXPECT_EQ(host::SafeName(c.name), c.expected) << c.name;
}

TEST(SafeName, LongNamesAreCutAtACharacterWithinTheLimit) {
    std::string name;
    for (int i = 0; i < 200; ++i) name += "\xC3\xA9";  // 400 bytes
    const std::string safe = host::SafeName(name);
    EXPECT_LE(safe.size(), 240u);
    EXPECT_EQ(safe.size() % 2, 0u);  // never half a character
    EXPECT_EQ(host::SafeName(std::string(300, '/')).size(), 240u);
}

TEST(SafeName, NumberedNamesKeepTheExtension) {
    EXPECT_EQ(host::NumberedName("report.txt", 2), "report~2.txt");
    EXPECT_EQ(host::NumberedName("README", 3), "README~3");
    EXPECT_EQ(host::NumberedName(".profile", 2), ".profile~2");
}

TEST(OutputFolder, TwoEntriesOfOneNameBothComeOutAndALinkIsNeverFollowed) {
    program_run::Folder scratch;
    host::OutputError error;
    std::string made;
    std::optional<host::OutputFolder> top = host::OutputFolder::OpenTop(scratch / "out", error);
    ASSERT_TRUE(top) << error;
    int fd = top->MakeFile("a.txt", made, error);
    ASSERT_GE(fd, 0) << error;
    close(fd);
    fd = top->MakeFile("a.txt", made, error);
    ASSERT_GE(fd, 0) << error;
    close(fd);
    EXPECT_EQ(made, "a~2.txt");
    // A link planted where a file is to go is taken as a name in use, not followed.
    ASSERT_EQ(symlink((scratch / "outside").c_str(), (scratch / "out/b.txt").c_str()), 0);
    fd = top->MakeFile("b.txt", made, error);
    ASSERT_GE(fd, 0) << error;
    close(fd);
    EXPECT_EQ(made, "b~2.txt");
    EXPECT_FALSE(program_run::Exists(scratch / "outside"));
    ASSERT_EQ(symlink(scratch.Path().c_str(), (scratch / "out/sub").c_str()), 0);
    std::optional<host::OutputFolder> sub = top->MakeFolder("sub", made, error);
    ASSERT_TRUE(sub) << error;
    EXPECT_EQ(made, "sub~2");
}

TEST(OutputFolder, TheTopMustBeNewOrEmptyAndNotALink) {
    program_run::Folder scratch;
    host::OutputError error;
    ASSERT_TRUE(program_run::Shell("mkdir '" + scratch / "full" + "' && touch '" + scratch / "full/x" + "'"));
    EXPECT_FALSE(host::OutputFolder::OpenTop(scratch / "full", error));
    EXPECT_EQ(error.failure, host::OutputFailure::TopNotEmpty) << error;
    EXPECT_EQ(error.path, scratch / "full");
    ASSERT_EQ(symlink((scratch / "empty").c_str(), (scratch / "link").c_str()), 0);
    ASSERT_EQ(mkdir((scratch / "empty").c_str(), 0755), 0);
    EXPECT_FALSE(host::OutputFolder::OpenTop(scratch / "link", error));
    EXPECT_EQ(error.failure, host::OutputFailure::TopUnopened) << "never followed through the link: " << error;
    EXPECT_EQ(error.path, scratch / "link");
    EXPECT_TRUE(host::OutputFolder::OpenTop(scratch / "empty", error)) << error;
    EXPECT_TRUE(host::OutputFolder::OpenTop(scratch / "new", error)) << error;
}

}  // namespace
