/*
 * Starts the program under test as a child process and hands back what it wrote and how it ended.
 * The three entry points build an argument list and pass it to Spawn, which forks, sends both
 * streams to files in a temporary folder, waits, and reads the files back. With files instead of
 * pipes, a program with much output cannot block while the parent sits in waitpid. LoopDevice
 * drives losetup through Shell, and a non-empty path_ means there is a device to detach.
 */
#include "program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace program_run {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

LoopDevice::LoopDevice(const std::string& image, bool readOnly, uint64_t offset) {
    if (geteuid() != 0) return;
    Folder folder;
    const std::string name = folder / "name";
    if (!Shell(std::string("losetup ") + (readOnly ? "--read-only " : "") + "-o " + std::to_string(offset) +
               " -f --show " + image + " > " + name + " 2>/dev/null"))
        return;
    path_ = ReadFile(name);
    // losetup ends the device name with a newline, which must not get into Path() or the detach
    // command.
    if (!path_.empty()) path_.pop_back();
}

LoopDevice::~LoopDevice() {
    if (!path_.empty()) Shell("losetup -d " + path_);
}

namespace {

// Runs `argv` with its standard output and error in files; see Quorvan.
Ended Spawn(std::vector<std::string> argv, const std::map<std::string, std::string>& extra,
            const std::string& folder) {
    Folder streams;
    const std::string outPath = streams / "out", errPath = streams / "err";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
        for (const auto& [name, value] : extra) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> list;
        for (std::string& a : argv) list.push_back(a.data());
        list.push_back(nullptr);
        // A pending alarm survives execv, so a program that hangs is ended by SIGALRM after 20
        // seconds unless it handles that signal; waitpid has no limit of its own.
        alarm(20);
        execv(list[0], list.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Ended ended;
    ended.out = ReadFile(outPath);
    ended.err = ReadFile(errPath);
    // Just one of the two applies; the other field keeps its default, so a signal leaves code at
    // -1.
    if (WIFEXITED(status)) ended.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
    return ended;
}

}  // namespace

Ended Quorvan(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra,
              const std::string& folder) {
    std::vector<std::string> argv = {QUORVAN_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(argv, extra, folder);
}

Ended HookedQuorvan(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra,
                    const std::string& folder) {
    std::vector<std::string> argv = {QUORVAN_HOOKED_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(argv, extra, folder);
}

Ended QuorvanThroughShell(const std::string& args, const std::string& before) {
    // exec puts the program in the shell's place, so the status is the program's own. `before`
    // needs its own separator at the end, such as "ulimit -f 1;".
    return Spawn({"/bin/sh", "-c", before + " exec " + QUORVAN_PROGRAM + " " + args}, {}, "");
}

}  // namespace program_run
