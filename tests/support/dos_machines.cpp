/*
 * Runs a DOS program in DOSBox or QEMU, or the host program directly, and turns each run into a
 * Report. Every run prepares its inputs in a TempDir of its own, waits for the child in Execute,
 * then reads the results back from files there. The exit code travels differently: a batch file
 * writes it to CODE.TXT in DOSBox, QEMU encodes it in its own exit status, and the host program
 * returns it directly. The emulators run under timeout, so a hung machine ends as a report with
 * code -1 if no code was delivered.
 */
#include "dos_machines.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace dos_machines {

namespace {

constexpr const char* RUN_LIMIT_SECONDS = "120";  // only against a hang; a run takes about a second

// Takes the first executable match in PATH order and skips empty entries. An empty result means
// not found, which Missing relies on.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// An empty result means nothing is missing. With only nasm absent, the QEMU check returns a text
// starting "nasm not installed, so the QEMU tests cannot run".
std::string Missing(std::initializer_list<const char*> programs, const char* what) {
    std::string missing;
    for (const char* program : programs)
        if (FindProgram(program).empty()) missing += std::string(missing.empty() ? "" : ", ") + program;
    if (missing.empty()) return "";
    return missing + " not installed, so " + what + " cannot run (tools/setup.sh installs what is missing)";
}

// A file that cannot be opened reads as empty, so a run that died before writing its results still
// gives a report.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Runs `argv` (argv[0] found on PATH) with exactly `environment`, standard output to
// `outPath` and standard error to `errPath`; returns its exit status, -1 if it did not exit.
int Execute(std::vector<std::string> argv, const Environment& environment, const std::string& outPath,
            const std::string& errPath) {
    // posix_spawn does no PATH search, and the child's environment may hold no PATH, so a bare
    // name is resolved here with this process's own.
    if (argv[0].find('/') == std::string::npos) argv[0] = FindProgram(argv[0]);
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    // These arrays point into the strings of argv and envText, so neither vector may change from
    // here until the spawn. Both arrays must end in a null pointer.
    std::vector<char*> args, envp;
    for (std::string& a : argv) args.push_back(a.data());
    for (std::string& e : envText) envp.push_back(e.data());
    args.push_back(nullptr);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is at its end from the start, so a child that asks a question cannot wait for
    // an answer.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The geometry as imgmount's -size takes it after the sector size: sectors, heads, cylinders.
std::string ImgmountGeometry(const host::BiosGeometry& g) {
    return std::to_string(g.sectors) + "," + std::to_string(g.heads) + "," + std::to_string(g.cylinders);
}

// A batch file that runs the program with its output in OUT.TXT and its exit code,
// found through an errorlevel chain, in CODE.TXT.
std::string RunBatch(const std::string& tail) {
    // "if errorlevel n" holds for n and everything above, so the tests must run from high to low.
    // Code 3 fails the tests for 16 down to 4 and jumps to c3; 16 and above go to "big", which
    // CodeIn reads as -1.
    std::string lines = "@echo off\r\nQUORVAN.COM " + tail + " > OUT.TXT\r\nif errorlevel 16 goto big\r\n";
    for (int n = 15; n > 0; --n) lines += "if errorlevel " + std::to_string(n) + " goto c" + std::to_string(n) + "\r\n";
    lines += "goto c0\r\n";
    // Each block needs its "goto end", or control would run on into the next label and overwrite
    // CODE.TXT.
    for (int n = 15; n >= 0; --n)
        lines += ":c" + std::to_string(n) + "\r\necho " + std::to_string(n) + " > CODE.TXT\r\ngoto end\r\n";
    return lines + ":big\r\necho big > CODE.TXT\r\n:end\r\n";
}

const char DOSBOX_CONF[] =
    "[sdl]\noutput=surface\n"
    "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
    "[cpu]\ncore=normal\ncycles=max\n"
    "[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
    "[sblaster]\nsbtype=none\n"
    "[gus]\ngus=false\n"
    "[midi]\nmpu401=none\nmididevice=none\n";

// The decimal number a file holds, -1 when it holds none.
int CodeIn(const std::string& path) {
    const std::string text = ReadFile(path);
    // Only the first character is tested; atoi then stops at the blank that echo leaves, so "12 "
    // gives 12.
    if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
    return std::atoi(text.c_str());
}

// The loader's parameter sector: program length, Windows answer, command tail, environment.
std::string ParameterSector(size_t programSectors, const QemuMachine& machine, const std::string& tail) {
    // Zero-filled, so fields not set below read as zero: without a Windows version, bytes 2 and 3
    // stay 0. The length in bytes 0 and 1 is little-endian and counts sectors.
    std::string sector(512, '\0');
    sector[0] = static_cast<char>(programSectors & 0xFF);
    sector[1] = static_cast<char>(programSectors >> 8);
    if (machine.windows) {
        sector[2] = static_cast<char>(machine.windows->minor);
        sector[3] = static_cast<char>(machine.windows->major);
    }
    const std::string text = tail.empty() ? "" : " " + tail;  // DOS keeps the blank after the name
    // The text starts at 129, so 126 characters reach byte 254 and the carriage return takes 255,
    // the last byte before the environment at 256.
    if (text.size() > 126) throw std::runtime_error("command tail too long");
    sector[128] = static_cast<char>(text.size());
    sector.replace(129, text.size(), text);
    sector[129 + text.size()] = '\r';
    // Each variable ends in a zero byte and one more zero closes the block, so an empty
    // environment is a single zero. The closing zeros count towards the 256 bytes left in the
    // sector.
    std::string block;
    for (const auto& [name, value] : machine.environment) block += name + "=" + value + '\0';
    block += '\0';
    if (block.size() > 256) throw std::runtime_error("environment too long");
    sector.replace(256, block.size(), block);
    return sector;
}

// Assembles the loader and joins it, the parameter sector and the program without gaps. The
// parameter sector lies on a sector boundary only if the loader assembles to whole sectors.
std::string BootFloppy(const TempDir& dir, const QemuMachine& machine, const std::string& tail) {
    const std::string loader = dir / "loader.bin";
    if (Execute({"nasm", "-f", "bin", "-o", loader, QUORVAN_SOURCE_DIR "/tests/dos/loader.asm"}, {},
                dir / "nasm.out", dir / "nasm.err") != 0)
        throw std::runtime_error("nasm: " + ReadFile(dir / "nasm.err"));
    std::string program = ReadFile(machine.program);
    // Rounds up to whole sectors: 1000 bytes give 1511 / 512 = 2, and the program is padded to
    // 1024 bytes.
    const size_t sectors = (program.size() + 511) / 512;
    program.resize(sectors * 512, '\0');
    std::string image = ReadFile(loader) + ParameterSector(sectors, machine, tail) + program;
    image.resize(1474560, '\0');
    WriteFile(dir / "boot.img", image);
    return dir / "boot.img";
}

}  // namespace

std::string QuorvanCom() { return QUORVAN_DOS_PROGRAM; }

std::string ProbeCom() { return QUORVAN_DOS_PROBE; }
std::string AtaProbeCom() { return QUORVAN_DOS_ATA_PROBE; }

// The lines end in CR LF because reports are read in binary and keep DOS line ends. The header's
// extern declaration gives this const array the external linkage that other sources need.
const char PROBE_PASSED[] =
    "interrupt registers in and out: ok\r\n"
    "interrupt carry flag in and out: ok\r\n"
    "interrupt vector patched per call: ok\r\n"
    "interrupts stay enabled, direction flag clear: ok\r\n"
    "tick count as int 1Ah reads it: ok\r\n"
    "tick count advances: ok\r\n"
    "byte port out and in: ok\r\n"
    "word port in: ok\r\n";

std::string MissingForDosbox() { return Missing({"dosbox"}, "the DOSBox tests"); }

std::string MissingForQemu() { return Missing({"qemu-system-i386", "nasm"}, "the QEMU tests"); }

Report RunInDosbox(const std::vector<DosboxDisk>& disks, const std::string& tail, const std::string& program) {
    TempDir dir;
    const std::string c = dir / "c";
    std::filesystem::create_directory(c);
    // Whatever program is passed gets this name, because the batch file starts QUORVAN.COM.
    std::filesystem::copy_file(program, c + "/QUORVAN.COM");
    WriteFile(c + "/RUN.BAT", RunBatch(tail));
    WriteFile(dir / "dosbox.conf", DOSBOX_CONF);

    std::vector<std::string> argv = {"timeout", RUN_LIMIT_SECONDS, FindProgram("dosbox"), "-conf", dir / "dosbox.conf",
                                     "-c", "mount c " + c};
    // DOSBox numbers its BIOS drives with the floppies at 0 and 1, so disk 0 of the list is
    // mounted as 2. "-fs none" attaches the raw image without a drive letter.
    for (size_t i = 0; i < disks.size(); ++i)
        argv.insert(argv.end(), {"-c", "imgmount " + std::to_string(i + 2) + " " + disks[i].path +
                                           " -t hdd -fs none -size 512," + ImgmountGeometry(disks[i].chs)});
    // The commands run in this order. Without "call", DOS would not come back from the batch file
    // to the "exit" that closes DOSBox.
    argv.insert(argv.end(), {"-c", "c:", "-c", "call RUN.BAT", "-c", "exit"});
    // HOME points into the run's folder, which keeps the user's own DOSBox settings out, and the
    // dummy drivers let SDL run without a screen or sound card.
    const Environment environment = {{"HOME", dir.Path()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
    // The status is ignored, since it belongs to timeout or DOSBox; the program's code comes from
    // CODE.TXT alone.
    Execute(argv, environment, dir / "dosbox.log", dir / "dosbox.err");

    Report report;
    report.output = ReadFile(c + "/OUT.TXT");
    report.code = CodeIn(c + "/CODE.TXT");
    report.log = ReadFile(dir / "dosbox.log") + ReadFile(dir / "dosbox.err");
    return report;
}

Report RunInQemu(const QemuMachine& machine, const std::string& tail) {
    TempDir dir;
    std::vector<std::string> argv = {"timeout", RUN_LIMIT_SECONDS, FindProgram("qemu-system-i386"), "-nodefaults", "-machine", "pc",
                                     "-m", "16", "-display", "none", "-no-reboot",
                                     "-drive", "if=floppy,format=raw,file=" + BootFloppy(dir, machine, tail), "-boot", "a"};
    // The key is the IDE index itself, so gaps are allowed: a single entry at 2 attaches only the
    // secondary master.
    for (const auto& [position, path] : machine.ide)
        argv.insert(argv.end(), {"-drive", "if=ide,index=" + std::to_string(position) + ",format=raw,file=" + path});
    argv.insert(argv.end(), {"-serial", "file:" + (dir / "com1.txt"), "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"});
    // A program code of 3 arrives as 7, and 7 / 2 gives 3 again. timeout ends with 124 at the
    // limit, which is even and so becomes -1.
    const int status = Execute(argv, {{"PATH", "/usr/bin:/bin"}}, dir / "qemu.log", dir / "qemu.err");

    Report report;
    report.output = ReadFile(dir / "com1.txt");
    // isa-debug-exit makes QEMU end with code * 2 + 1; the loader's own failure is 255.
    report.code = (status % 2 == 1 && status != 255) ? status / 2 : -1;
    report.log = "QEMU status " + std::to_string(status) + "\n" + ReadFile(dir / "qemu.log") + ReadFile(dir / "qemu.err");
    return report;
}

Report RunOnHost(const std::vector<std::string>& options, const std::string& tail, const Environment& environment) {
    TempDir dir;
    std::vector<std::string> argv = {QUORVAN_PROGRAM};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--undo", dir / "undo.qvu"});  // a repair's journal stays in the test's folder
    // Ends the options, so command words that begin with a dash are not taken for options.
    argv.push_back("--");
    std::istringstream words(tail);
    // Splits at white space with no quoting, so one command word cannot contain a blank.
    for (std::string word; words >> word;) argv.push_back(word);
    Report report;
    report.code = Execute(argv, environment, dir / "out.txt", dir / "err.txt");
    report.output = ReadFile(dir / "out.txt");
    report.log = ReadFile(dir / "err.txt");
    return report;
}

}  // namespace dos_machines
