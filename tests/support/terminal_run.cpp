/*
 * Runs the program on a pseudo-terminal and collects what it writes there. RunOnTerminal opens the
 * master and slave sides, and a pipe when standard output is to be kept apart, then forks. The
 * child sets raw mode, moves its streams and becomes the shell and then the program. The parent
 * closes its copies of the child's ends, lets ReadBoth drain the rest, and only then waits for the
 * child.
 */
#include "terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testing_support {

namespace {

// Reads both until each has ended, whichever has bytes first, so that a full terminal
// never stalls the program while the pipe is read, or the other way round. A terminal
// ends with EIO once its last holder has closed it.
void ReadBoth(int terminal, int pipe, std::string& terminalBytes, std::string& pipeBytes) {
    pollfd fds[2] = {{terminal, POLLIN, 0}, {pipe, POLLIN, 0}};
    std::string* into[2] = {&terminalBytes, &pipeBytes};
    // poll skips negative descriptors, so -1 marks a finished source. The pipe starts as -1 when
    // standard output goes to the terminal, and the loop then waits for the terminal alone.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up also sets revents without POLLIN; the read that follows then finds the
            // end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0)
                into[i]->append(chunk, static_cast<size_t>(n));
            else if (!(n < 0 && errno == EINTR))
                fds[i].fd = -1;
        }
    }
}

[[noreturn]] void RunChild(int terminal, int outputPipe, const std::string& command,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
    // A session of its own cuts the child off from the controlling terminal of whoever started the
    // tests.
    setsid();
    termios mode;
    tcgetattr(terminal, &mode);
    // Raw mode must be set before the program writes, or the terminal would turn LF into CR LF in
    // the captured bytes.
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
    dup2(terminal, STDERR_FILENO);
    dup2(outputPipe >= 0 ? outputPipe : terminal, STDOUT_FILENO);
    close(terminal);
    if (outputPipe >= 0) close(outputPipe);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

}  // namespace

TerminalRun RunOnTerminal(const std::string& args, const std::vector<std::pair<std::string, std::string>>& environment,
                          bool outputOnTerminal, const std::string& before, bool hooked) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened only after grantpt and unlockpt.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    int pipeFds[2] = {-1, -1};
    if (terminal < 0 || (!outputOnTerminal && pipe(pipeFds) != 0)) throw std::runtime_error("cannot open the terminal");
    const char* program = hooked ? QUORVAN_HOOKED_PROGRAM : QUORVAN_PROGRAM;
    const std::string command = before + " exec " + std::string(program) + " " + args;
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        if (pipeFds[0] >= 0) close(pipeFds[0]);
        RunChild(terminal, pipeFds[1], command, environment);
    }
    // While the parent holds the slave or the pipe's write end, neither source ever ends and
    // ReadBoth would wait forever. So both are closed before reading starts.
    close(terminal);
    TerminalRun run;
    if (pipeFds[1] >= 0) close(pipeFds[1]);
    ReadBoth(master, pipeFds[0], run.terminal, run.out);
    close(master);
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

}  // namespace testing_support
