/*
 * Runs a shell command line through popen, collecting standard output from the pipe and standard
 * error from a file that is read once the program has ended.
 */
#include "shell_run.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include "test_support.h"

namespace testing_support {

ProgramRun RunProgramBinary(const std::string& args) {
    // Used for its temporary folder: the .err file is created beside the image and goes when
    // `errors` does, so it must outlive the reading below.
    TempImage errors(0);
    const std::string errPath = errors.Path() + ".err";
    const std::string command = std::string(QUORVAN_PROGRAM) + " " + args + " 2>" + errPath;
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.out.append(chunk.data(), n);
    run.code = WEXITSTATUS(pclose(pipe));
    FILE* err = fopen(errPath.c_str(), "r");
    while (err != nullptr && (n = fread(chunk.data(), 1, chunk.size(), err)) > 0) run.err.append(chunk.data(), n);
    if (err != nullptr) fclose(err);
    return run;
}

}  // namespace testing_support
