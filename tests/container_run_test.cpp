// Disks in the containers that imaging and virtualisation tools write, each made by the
// field's own tool from one raw mkfs.fat image: the scan and the examination print what
// they print on the raw image, byte for byte. Formats recognised but not readable, a
// damaged container and a repair on a container are refused, naming the way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "disk_fixture.h"
#include "host/bytes/number_text.h"
#include "host/storage/container_format.h"
#include "program_run.h"

namespace {

using namespace testdisk;
using program_run::Ended;
using program_run::Quorvan;
using program_run::Shell;

bool HaveTools() { return Shell("command -v qemu-img >/dev/null && command -v ewfacquire >/dev/null"); }

std::vector<std::string> Args(const std::string& disk, const std::string& words) {
    std::vector<std::string> args = {"--disk", disk, "--bios-chs", "80/16/63"};
    std::istringstream in(words);
    for (std::string w; in >> w;) args.push_back(w);
    return args;
}

class ContainerRun : public ::testing::Test, protected FatImage {
protected:
    void SetUp() override {
        if (!HaveTools()) GTEST_SKIP() << "qemu-img or ewfacquire missing: run tools/setup.sh";
        Make("raw.img", 16);
        WriteSectorAt(path, Copy1(5), Filled(FDISK_FILL));  // a repairable pair to show
        dir = path.substr(0, path.rfind('/'));
    }
    std::string Made(const std::string& command, const std::string& result) const {
        EXPECT_TRUE(Shell("cd '" + dir + "' && { " + command + "; } >/dev/null 2>&1")) << command;
        return dir + "/" + result;
    }
    std::string dir;
};

TEST_F(ContainerRun, EveryFormatReportsWhatTheRawImageReports) {
    struct Case {
        const char* format;
        const char* command;
        const char* attached;
    };
    const Case cases[] = {
        {"qcow2", "qemu-img convert -O qcow2 raw.img d.qcow2", "d.qcow2"},
        {"qcow2, compressed, named as raw", "qemu-img convert -c -O qcow2 raw.img qcow.img", "qcow.img"},
        {"VMDK", "qemu-img convert -O vmdk raw.img d.vmdk", "d.vmdk"},
        {"VMDK, stream-optimized", "qemu-img convert -O vmdk -o subformat=streamOptimized raw.img s.vmdk", "s.vmdk"},
        {"VMDK, a descriptor and its flat extent", "qemu-img convert -O vmdk -o subformat=monolithicFlat raw.img f.vmdk",
         "f.vmdk"},
        {"VMDK, a descriptor and sparse extents",
         "qemu-img convert -O vmdk -o subformat=twoGbMaxExtentSparse raw.img t.vmdk", "t.vmdk"},
        {"VHD, dynamic", "qemu-img convert -O vpc raw.img d.vhd", "d.vhd"},
        {"VHD, fixed", "qemu-img convert -O vpc -o subformat=fixed raw.img f.vhd", "f.vhd"},
        {"VHDX", "qemu-img convert -O vhdx raw.img d.vhdx", "d.vhdx"},
        {"EWF", "ewfacquire -u -q -t one raw.img", "one.E01"},
        {"EWF, a split set", "ewfacquire -u -q -S 10MiB -t set raw.img && test -f set.E03", "set.E01"},
        {"split raw", "split -b 7M -d -a 3 --numeric-suffixes=1 raw.img part. && test -f part.006", "part.001"},
    };
    for (const std::string& words : {std::string("1"), Words()}) {
        const Ended raw = Quorvan(Args(path, words));
        ASSERT_EQ(raw.code, 0) << raw.err;
        for (const Case& c : cases) {
            const std::string disk = Made(c.command, c.attached);
            const Ended run = Quorvan(Args(disk, words));
            EXPECT_EQ(run.code, raw.code) << c.format << ": " << run.err;
            EXPECT_EQ(run.out, raw.out) << c.format << ", words " << words;
            EXPECT_EQ(run.err, raw.err) << c.format;  // the same notices as the raw image
        }
    }
}

// A single-file VMDK keeps the name it was made with inside it; renamed, it is still read
// from itself, never from a file of that name beside it.
TEST_F(ContainerRun, ARenamedVmdkIsReadFromItself) {
    const Ended raw = Quorvan(Args(path, Words()));
    ASSERT_EQ(raw.code, 0) << raw.err;
    for (const char* subformat : {"monolithicSparse", "streamOptimized"}) {
        const std::string made = std::string("qemu-img convert -O vmdk -o subformat=") + subformat + " raw.img c8.vmdk";
        program_run::Folder alone;
        const std::string evidence = alone / "evidence-A.vmdk";
        std::filesystem::copy_file(Made(made, "c8.vmdk"), evidence);
        const Ended single = Quorvan(Args(evidence, Words()));
        EXPECT_EQ(single.out, raw.out) << subformat << ", alone: " << single.err;
        // Beside it now, a c8.vmdk of another disk: blank.
        Made("rm -f c8.vmdk && qemu-img create -q -f vmdk -o subformat=" + std::string(subformat) + " c8.vmdk 40M",
             "c8.vmdk");
        std::filesystem::copy_file(dir + "/c8.vmdk", alone / "c8.vmdk");
        const Ended beside = Quorvan(Args(evidence, Words()));
        EXPECT_EQ(beside.out, raw.out) << subformat << ", beside another: " << beside.err;
        std::filesystem::remove(dir + "/c8.vmdk");
    }
}

// A descriptor's extents are files of its own folder: a path elsewhere is refused.
TEST_F(ContainerRun, AVmdkExtentOutsideItsDescriptorsFolderIsRefused) {
    Made("qemu-img convert -O vmdk -o subformat=monolithicFlat raw.img flat.vmdk && mkdir -p other && "
         "cp flat-flat.vmdk other/",
         "flat.vmdk");
    const std::string descriptor = program_run::ReadFile(dir + "/flat.vmdk");
    const std::string named = "\"flat-flat.vmdk\"";
    ASSERT_NE(descriptor.find(named), std::string::npos) << descriptor;
    for (const std::string& elsewhere : {std::string("other/flat-flat.vmdk"), dir + "/other/flat-flat.vmdk"}) {
        std::string changed = descriptor;
        changed.replace(changed.find(named), named.size(), "\"" + elsewhere + "\"");
        const std::string disk = dir + "/elsewhere.vmdk";
        std::ofstream(disk, std::ios::binary | std::ios::trunc) << changed;
        const Ended run = Quorvan(Args(disk, "1"));
        EXPECT_EQ(run.code, 1) << elsewhere;
        EXPECT_EQ(run.out, "") << elsewhere;
        EXPECT_NE(run.err.find("(its extent file " + elsewhere + " lies outside the descriptor's folder)"),
                  std::string::npos)
            << run.err;
    }
}

// A qcow2 file cut short (an interrupted copy) that still opens: the clusters past its
// end are unreadable sectors, never bytes from elsewhere in memory (the sanitizer build
// runs here, and stops on the first byte read past a buffer).
TEST_F(ContainerRun, ACutQcowGivesUnreadableSectorsNeverOtherBytes) {
    const Ended raw = Quorvan(Args(path, "--deep 1"));
    for (const char* compress : {"", "-c "}) {
        const std::string full = Made(std::string("qemu-img convert ") + compress + "-O qcow2 raw.img whole.qcow2",
                                      "whole.qcow2");
        const uint64_t size = std::filesystem::file_size(full);
        for (const uint64_t cut : {size - 1, size - 5000, size - 70000}) {
            const std::string disk = dir + "/cut.qcow2";
            ASSERT_TRUE(Shell("head -c " + std::to_string(cut) + " " + full + " > " + disk));
            const Ended run = Quorvan(Args(disk, "--deep 1"));
            const std::string what = std::string(compress) + "cut to " + std::to_string(cut);
            EXPECT_EQ(run.signal, 0) << what;
            EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << what << ": " << run.err;
            EXPECT_EQ(run.code, 0) << what << ": " << run.err;
            // What the file still holds reads as the raw image does; the rest is unreadable.
            EXPECT_TRUE(run.out == raw.out ||
                        run.out.find("There was sectors, which could not be read.") != std::string::npos)
                << what << ":\n" << run.out;
        }
    }
}

// An EWF file cut short: libewf cannot read the chunks it lost, which are unreadable
// sectors; it is asked for each of them once, so no chunk buffer of the library is lost
// per failed read (the sanitizer build stops with a leak report otherwise).
TEST_F(ContainerRun, ACutEwfLosesNoMemoryOverItsUnreadableChunks) {
    const std::string full = Made("ewfacquire -u -q -t whole raw.img", "whole.E01");
    const std::string disk = dir + "/cut.E01";
    ASSERT_TRUE(Shell("head -c " + std::to_string(std::filesystem::file_size(full) / 2) + " " + full + " > " + disk));
    const Ended run = Quorvan(Args(disk, "--deep 1"));
    EXPECT_EQ(run.err.find("LeakSanitizer"), std::string::npos) << run.err.substr(0, 2000);
    EXPECT_EQ(run.code, 0) << run.err.substr(0, 2000);
    EXPECT_NE(run.out.find("There was sectors, which could not be read."), std::string::npos) << run.out;
}

// An EWF header section whose size claims more than the file holds (libewf would
// allocate all of it) is refused before libewf opens the file.
TEST_F(ContainerRun, AnEwfSectionLargerThanItsFileIsRefused) {
    const std::string disk = Made("ewfacquire -u -q -t big raw.img", "big.E01");
    std::string bytes = program_run::ReadFile(disk);
    const size_t descriptor = 13;  // the first section's, after the file header
    ASSERT_GT(bytes.size(), descriptor + 76);
    const std::string type = bytes.substr(descriptor, 16).c_str();
    const uint64_t claimed = uint64_t{1} << 40;
    for (int i = 0; i < 8; ++i) bytes[descriptor + 24 + i] = static_cast<char>(claimed >> (8 * i));
    uint32_t a = 1, b = 0;  // Adler-32 of the descriptor's first 72 bytes, stored after them
    for (size_t i = 0; i < 72; ++i) {
        a = (a + static_cast<uint8_t>(bytes[descriptor + i])) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = b << 16 | a;
    for (int i = 0; i < 4; ++i) bytes[descriptor + 72 + i] = static_cast<char>(adler >> (8 * i));
    std::ofstream(disk, std::ios::binary | std::ios::trunc) << bytes;
    const Ended run = Quorvan(Args(disk, "1"));
    EXPECT_EQ(run.code, 1) << run.err.substr(0, 2000);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("(its section '" + type + "' at byte 13 claims " + host::Grouped(claimed) +
                           " bytes, more than the file holds)"),
              std::string::npos)
        << run.err.substr(0, 2000);
}

TEST_F(ContainerRun, WhatCannotBeReadIsRefusedNeverReadAsRaw) {
    struct Case {
        const char* name;
        const char* command;
        const char* attached;
        const char* says;
    };
    const Case cases[] = {
        {"VDI", "qemu-img convert -O vdi raw.img d.vdi", "d.vdi", "a VDI image, a format that quorvan does not read"},
        {"QED", "qemu-img convert -O qed raw.img d.qed", "d.qed", "a QED image, a format that quorvan does not read"},
        {"qcow2 cut short", "qemu-img convert -O qcow2 raw.img full.qcow2 && head -c 100000 full.qcow2 > cut.qcow2",
         "cut.qcow2", "a QCOW image that cannot be opened (libqcow"},
        {"qcow2 with a backing file",
         "qemu-img create -q -f qcow2 -F raw -b raw.img top.qcow2", "top.qcow2", "(it has a backing file)"},
    };
    for (const Case& c : cases) {
        const std::string disk = Made(c.command, c.attached);
        const Ended run = Quorvan(Args(disk, "1"));
        EXPECT_EQ(run.code, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("qemu-img convert -O raw " + disk + " IMAGE"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name;
    }
}

// A raw disk whose sector 0 begins as a container's signature: refused as that container,
// naming it and --format raw; with --format raw it is read as the raw disk it is. --format
// names any container and is checked like --offset.
TEST_F(ContainerRun, ARawDiskThatBeginsLikeAContainerIsReadWithFormatRaw) {
    const Ended plain = Quorvan(Args(path, "1"));
    const std::vector<std::pair<const char*, std::string>> signatures = {
        {"a QED image", std::string("QED\0", 4)}, {"a VMDK image", "KDMV"}, {"a QCOW image", "QFI\xFB"}};
    for (const auto& [name, signature] : signatures) {
        const std::string disk = Made("cp raw.img begins.img", "begins.img");
        std::fstream(disk, std::ios::in | std::ios::out | std::ios::binary).write(signature.data(), 4);
        const Ended refused = Quorvan(Args(disk, "1"));
        EXPECT_EQ(refused.code, 1) << name;
        EXPECT_NE(refused.err.find("quorvan: cannot open " + disk + ": " + name), std::string::npos) << name << ": " << refused.err;
        EXPECT_NE(refused.err.find("(a raw disk that only begins like one: --format raw)\n"), std::string::npos) << refused.err;
        std::vector<std::string> raw = {"--disk", disk, "--format", "raw", "--bios-chs", "80/16/63", "1"};
        const Ended forced = Quorvan(raw);
        EXPECT_EQ(forced.code, plain.code) << name << forced.err;
        EXPECT_EQ(forced.out, plain.out) << name;
    }
    const Ended asQcow = Quorvan({"--disk", path, "--format", "qcow", "1"});
    EXPECT_EQ(asQcow.code, 1);
    EXPECT_NE(asQcow.err.find(path + ": a QCOW image that cannot be opened"), std::string::npos) << asQcow.err;
    EXPECT_EQ(asQcow.err.find("--format raw"), std::string::npos) << "it was given, not guessed";
    const Ended unknown = Quorvan({"--disk", path, "--format", "iso", "1"});
    EXPECT_EQ(unknown.err, "quorvan: --format iso: raw, ewf, vmdk, vhd, vhdx, qcow, vdi, qed or split\n");
    const Ended first = Quorvan({"--format", "raw", "--disk", path, "1"});
    EXPECT_EQ(first.err, "quorvan: --format must follow a --disk or --ata\n");
}

TEST_F(ContainerRun, ARepairOnAContainerIsRefusedAndNothingWritten) {
    struct Case {
        const char* command;
        const char* attached;
        const char* image;
        const char* wayOut;
    };
    const Case cases[] = {
        {"qemu-img convert -O qcow2 raw.img d.qcow2", "d.qcow2", "a QCOW image", "qemu-img convert -O raw DISK IMAGE"},
        {"ewfacquire -u -q -t d raw.img", "d.E01", "an EWF image", "ewfexport -f raw -t IMAGE DISK (ewf-tools)"},
    };
    for (const Case& c : cases) {
        const std::string disk = Made(c.command, c.attached);
        const std::string before = program_run::ReadFile(disk);
        program_run::Folder folder;
        const Ended run = Quorvan(Args(disk, Words("REPAIR")), {}, folder.Path());
        std::string wayOut = c.wayOut;
        wayOut.replace(wayOut.find("DISK"), 4, disk);
        EXPECT_EQ(run.code, 1) << c.image;
        EXPECT_EQ(run.out.find("Sectors repaired"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "quorvan: " + disk + ": " + c.image +
                               " is read only, so nothing was repaired; convert it to raw first: " + wayOut + "\n");
        EXPECT_EQ(program_run::ReadFile(disk), before) << c.image;
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "no journal for a disk never written";
    }
}

TEST_F(ContainerRun, AnEwfChunkFailingItsChecksumIsUnreadable) {
    const std::string disk = Made("ewfacquire -u -q -t ev raw.img", "ev.E01");
    // The first sector of FAT copy 1 lies in an uncompressed chunk: damage one byte of it.
    const Sector first = ReadSectorAt(path, Copy1(0));
    std::string file = program_run::ReadFile(disk);
    const size_t at = file.find(std::string(first.begin(), first.end()));
    ASSERT_NE(at, std::string::npos);
    file[at + 100] = static_cast<char>(file[at + 100] ^ 0xFF);
    std::ofstream(disk, std::ios::binary | std::ios::trunc) << file;

    const Ended raw = Quorvan(Args(path, Words()));
    const Ended run = Quorvan(Args(disk, Words()));
    EXPECT_EQ(run.code, 0) << run.err;
    ASSERT_NE(raw.out.find("Signature FAT 1:    OK"), std::string::npos) << raw.out;
    EXPECT_NE(run.out.find("Signature FAT 1:    NR"), std::string::npos) << "read as unreadable:\n" << run.out;
}

TEST(ContainerDetection, ByContentAlone) {
    struct Case {
        const char* name;
        std::string head;
        std::string tail;
        host::ContainerFormat format;
    };
    std::string vdi(512, '\0');
    vdi.replace(64, 4, "\x7F\x10\xDA\xBE", 4);
    const std::string footer = "conectix" + std::string(504, '\0');
    const Case cases[] = {
        {"EWF", std::string("EVF\x09\x0D\x0A\xFF\x00", 8), "", host::ContainerFormat::Ewf},
        {"sparse VMDK", "KDMV", "", host::ContainerFormat::Vmdk},
        {"VMDK descriptor", "# Disk DescriptorFile\nversion=1", "", host::ContainerFormat::Vmdk},
        {"dynamic VHD", "conectix", "", host::ContainerFormat::Vhd},
        {"fixed VHD", std::string(512, '\0'), footer, host::ContainerFormat::Vhd},
        {"old fixed VHD", std::string(512, '\0'), std::string(1, '\0') + footer.substr(0, 511), host::ContainerFormat::Vhd},
        {"VHDX", "vhdxfile", "", host::ContainerFormat::Vhdx},
        {"qcow2", "QFI\xFB\x00\x00\x00\x03", "", host::ContainerFormat::Qcow},
        {"VDI", vdi, "", host::ContainerFormat::Vdi},
        {"raw: a boot sector", std::string("\xEB\x3C\x90MSDOS5.0") + std::string(500, '\0'), std::string(512, '\0'),
         host::ContainerFormat::None},
        {"raw: a signature cut by the file's end", "QFI", "", host::ContainerFormat::None},
        {"raw: a footer not at the end", std::string(512, '\0'), std::string(8, '\0') + footer.substr(0, 504),
         host::ContainerFormat::None},
    };
    for (const Case& c : cases) {
        const auto* head = reinterpret_cast<const uint8_t*>(c.head.data());
        const auto* tail = reinterpret_cast<const uint8_t*>(c.tail.data());
        EXPECT_EQ(host::DetectContainer(head, c.head.size(), tail, c.tail.size()), c.format) << c.name;
    }
}

}  // namespace
