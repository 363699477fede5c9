// The Sleuth Kit, and the libraries it pulls in, load only with quorvan-tsk.so, which only
// --recover loads; without the module --recover stops with one line and every other run
// goes on as before.
#include <gtest/gtest.h>

#include "program_run.h"

namespace {

using program_run::Ended;
using program_run::Shell;

struct RunKind {
    const char* name;
    std::vector<std::string> args;  // before --disk IMAGE 1; "OUT" becomes a fresh folder
    bool loadsTsk;
};

class Libraries : public testing::TestWithParam<RunKind> {};

// The shared objects the dynamic loader opened for a run, as LD_DEBUG=libs reports them.
std::string LoadedLibraries(const Ended& ended) {
    std::string loaded;
    size_t at = 0;
    while ((at = ended.err.find("calling init: ", at)) != std::string::npos) {
        const size_t end = ended.err.find('\n', at);
        loaded += ended.err.substr(at, end - at) + "\n";
        at = end;
    }
    return loaded;
}

std::vector<std::string> Arguments(const RunKind& run, const program_run::Folder& folder) {
    std::vector<std::string> args;
    for (const std::string& a : run.args) args.push_back(a == "OUT" ? folder / "out" : a);
    args.insert(args.end(), {"--disk", folder / "disk.img", "1"});
    return args;
}

TEST_P(Libraries, TheSleuthKitLoadsOnlyWhereFilesAreCopiedOut) {
    const RunKind& run = GetParam();
    program_run::Folder folder;
    ASSERT_TRUE(Shell("truncate -s 2M '" + folder / "disk.img" + "'"));
    const Ended ended = program_run::Quorvan(Arguments(run, folder), {{"LD_DEBUG", "libs"}});
    const std::string loaded = LoadedLibraries(ended);
    ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "no loader report:\n" << ended.err;
    EXPECT_EQ(loaded.find("quorvan-tsk.so") != std::string::npos, run.loadsTsk) << loaded;
    EXPECT_EQ(loaded.find("libtsk.so") != std::string::npos, run.loadsTsk) << loaded;
    EXPECT_EQ(loaded.find("libcurl") != std::string::npos, run.loadsTsk) << loaded;
}

INSTANTIATE_TEST_SUITE_P(Runs, Libraries,
                         testing::Values(RunKind{"Scan", {}, false}, RunKind{"Deep", {"--deep"}, false},
                                         RunKind{"FileSystems", {"--file-systems"}, false},
                                         RunKind{"Recover", {"--recover", "OUT"}, true}),
                         [](const testing::TestParamInfo<RunKind>& p) { return std::string(p.param.name); });

// A copy of the program in a folder of its own has no module beside it nor under ../lib:
// started from the build's folder, where the module lies, it still must not find it there.
TEST(MissingModule, RecoverStopsWithOneLineAndTheScanRunsAsBefore) {
    program_run::Folder folder;
    const std::string copy = folder / "bin/quorvan";
    ASSERT_TRUE(Shell("mkdir '" + folder / "bin" + "' && cp '" QUORVAN_PROGRAM "' '" + copy + "'"));
    ASSERT_TRUE(Shell("truncate -s 2M '" + folder / "disk.img" + "'"));
    std::string buildFolder = QUORVAN_TSK_MODULE;
    buildFolder.erase(buildFolder.rfind('/'));
    const std::vector<std::string> disk = {"--disk", folder / "disk.img", "1"};

    std::vector<std::string> recover = {"--recover", folder / "out"};
    recover.insert(recover.end(), disk.begin(), disk.end());
    const Ended failed = program_run::ProgramAt(copy, recover, {}, buildFolder);
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "quorvan: --recover cannot read file systems: quorvan-tsk.so is missing: it is looked for as " +
                              folder.Path() + "/bin/../lib/quorvan/quorvan-tsk.so and " + folder.Path() +
                              "/bin/quorvan-tsk.so\n");
    EXPECT_FALSE(program_run::Exists(folder / "out"));

    const Ended copied = program_run::ProgramAt(copy, disk, {}, buildFolder);
    const Ended built = program_run::Quorvan(disk);
    EXPECT_EQ(copied.code, built.code);
    EXPECT_EQ(copied.out, built.out);
    EXPECT_EQ(copied.err, built.err);
}

}  // namespace
