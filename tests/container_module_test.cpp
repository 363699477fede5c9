// The container libraries' module: a program without quorvan-containers.so beside it still
// scans a raw image, and refuses a container in one line that names where the module was
// looked for; with the module, the container opens and reads as the raw image of its size.
#include <gtest/gtest.h>

#include <filesystem>

#include "program_run.h"

namespace {

using program_run::Ended;
using program_run::Shell;

TEST(ContainerModule, OnlyAContainerNeedsTheModule) {
    if (!Shell("command -v qemu-img >/dev/null")) GTEST_SKIP() << "qemu-img missing: run tools/setup.sh";
    program_run::Folder folder;
    const std::string alone = folder / "quorvan", raw = folder / "raw.img", qcow = folder / "disk.qcow2";
    std::filesystem::copy_file(QUORVAN_PROGRAM, alone);
    ASSERT_TRUE(Shell("truncate -s 8M '" + raw + "' && qemu-img create -q -f qcow2 '" + qcow + "' 8M"));

    const Ended scan = program_run::ProgramAt(alone, {"--disk", raw, "1"});
    EXPECT_EQ(scan.code, 0) << scan.err;
    const Ended refused = program_run::ProgramAt(alone, {"--disk", qcow, "1"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("the container libraries: quorvan-containers.so is missing: it is looked for as " +
                               folder.Path() + "/../lib/quorvan/quorvan-containers.so and " + folder.Path() +
                               "/quorvan-containers.so"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << "one line: " << refused.err;

    const Ended opened = program_run::Quorvan({"--disk", qcow, "1"});
    EXPECT_EQ(opened.code, 0) << opened.err;
    EXPECT_EQ(opened.out, scan.out) << "the same empty 8 MiB disk, read through libqcow";
}

}  // namespace
