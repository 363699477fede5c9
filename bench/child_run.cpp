/*
 * Forks, redirects and optionally pins a child, executes the program and collects its timing and
 * memory figures. The child cannot throw into the parent, so it reports a failed setup through its
 * exit status, which the parent turns back into an exception. Statuses 126 and 127 are therefore
 * reserved: a program that itself returns one is treated as failed to start.
 */
#include "child_run.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "time_value.h"

namespace bench {

namespace {

void Pin(const CpuSet& cpus) {
    // Runs after the fork, so the affinity change binds the child and leaves the benchmark itself
    // free.
    if (cpus.empty()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
}

[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::string& outputPath, const CpuSet& cpus,
                       const std::string& errorPath) {
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The descriptor made by dup2 does not inherit O_CLOEXEC, so standard output survives execv
    // while the original closes.
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
    if (!errorPath.empty()) {
        const int error = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (error < 0 || dup2(error, STDERR_FILENO) < 0) _exit(127);
    }
    Pin(cpus);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path to the program. It returns only on
    // failure.
    execv(args[0], args.data());
    _exit(127);
}

ChildFigures Wait(pid_t pid, std::chrono::steady_clock::time_point start) {
    int status = 0;
    rusage usage {};
    // wait4 gives the usage of this one child, not a total over all children run so far.
    if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    ChildFigures f;
    f.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    f.userMs = Ms(usage.ru_utime);
    f.systemMs = Ms(usage.ru_stime);
    f.peakRssKiB = usage.ru_maxrss;
    // A child ended by a signal has no exit status and gets -1.
    f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (f.exitCode == 126) throw std::runtime_error("cannot pin a child to its processors");
    return f;
}

}  // namespace

ChildFigures RunChild(const std::vector<std::string>& argv, const std::string& outputPath, const CpuSet& cpus,
                      const std::string& errorPath) {
    // Taken before the fork, so wall time includes process creation and program loading.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) Exec(argv, outputPath, cpus, errorPath);
    const ChildFigures f = Wait(pid, start);
    if (f.exitCode == 127) throw std::runtime_error("cannot run " + argv[0]);
    return f;
}

int OneCpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("sched_getaffinity failed");
    // Searches downwards: with processors 0 to 7 allowed, the result is 7.
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &set)) return cpu;
    throw std::runtime_error("no processor to run on");
}

}  // namespace bench
