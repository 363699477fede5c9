#include "child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "time_value.h"

namespace bench {

namespace {

[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::string& outputPath) {
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

}  // namespace

ChildFigures RunChild(const std::vector<std::string>& argv, const std::string& outputPath) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) Exec(argv, outputPath);
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    ChildFigures f;
    f.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    f.userMs = Ms(usage.ru_utime);
    f.systemMs = Ms(usage.ru_stime);
    f.peakRssKiB = usage.ru_maxrss;
    f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (f.exitCode == 127) throw std::runtime_error("cannot run " + argv[0]);
    return f;
}

}  // namespace bench
