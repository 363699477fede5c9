// Container detection and opening, given any file. The input is the file: its head, and
// (second byte odd) a last sector of its own after a gap of zero sectors. Oracles: the
// detection names the format whose signature the head carries (from the formats'
// published layouts), or a fixed VHD by its footer, or none; bytes beyond the head do
// not change it; opening the file as a disk takes the format detected or refuses it in
// one line, and a disk opened reads without crashing. The seeds include files made by
// qemu-img and ewfacquire (make_container_seeds.sh), and the mutator sets the checksums
// a format carries after each mutation, so mutants reach past the headers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "container_checksums.h"
#include "fuzz_check.h"
#include "host/cli/notices/storage_words.h"
#include "host/storage/container_format.h"
#include "host/storage/disk_stack.h"
#include "memory_disk.h"

namespace fuzzing {

namespace {

struct Mark {
    host::ContainerFormat format;
    size_t offset;
    std::string bytes;
};

// Where each format's own documents put its magic bytes.
const std::vector<Mark>& HeadMarks() {
    using F = host::ContainerFormat;
    static const std::vector<Mark> marks = {
        {F::Ewf, 0, std::string("EVF\x09\x0D\x0A\xFF\x00", 8)},
        {F::Ewf, 0, std::string("EVF2\x0D\x0A\x81\x00", 8)},
        {F::Vmdk, 0, "KDMV"},
        {F::Vmdk, 0, "COWD"},
        {F::Vmdk, 0, "# Disk DescriptorFile"},
        {F::Vhd, 0, "conectix"},
        {F::Vhdx, 0, "vhdxfile"},
        {F::Qcow, 0, "QFI\xFB"},
        {F::Vdi, 64, std::string("\x7F\x10\xDA\xBE", 4)},
        {F::Qed, 0, std::string("QED\x00", 4)},
    };
    return marks;
}

bool Carries(const std::vector<uint8_t>& data, size_t offset, const std::string& bytes) {
    return offset + bytes.size() <= data.size() && std::memcmp(data.data() + offset, bytes.data(), bytes.size()) == 0;
}

void CheckDetection(const std::vector<uint8_t>& head, const std::vector<uint8_t>& tail) {
    const std::vector<uint8_t> cut(head.begin(), head.begin() + std::min(head.size(), host::CONTAINER_HEAD_BYTES));
    const auto detected = host::DetectContainer(head.data(), head.size(), tail.data(), tail.size());
    Require(detected == host::DetectContainer(cut.data(), cut.size(), tail.data(), tail.size()),
            "bytes beyond the head do not change the detection");
    std::vector<host::ContainerFormat> carried;
    for (const Mark& m : HeadMarks())
        if (Carries(cut, m.offset, m.bytes)) carried.push_back(m.format);
    const bool footer = tail.size() == 512 && (Carries(tail, 0, "conectix") || Carries(tail, 1, "conectix"));
    const std::string name = host::ContainerName(detected);
    if (carried.empty()) {
        Require(detected == (footer ? host::ContainerFormat::Vhd : host::ContainerFormat::None),
                "without a head signature, a VHD footer or nothing is named", name);
        return;
    }
    Require(std::find(carried.begin(), carried.end(), detected) != carried.end(),
            "the format named is one whose signature the head carries", name);
}

constexpr uint64_t READ_SECTORS = 256;

bool OneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

void CheckOpening(const std::vector<uint8_t>& file) {
    MemoryDisk disk(0);
    disk.Append(file);
    host::DiskStack storage;
    host::StorageError why;
    if (!storage.Open(disk.Path(), 0, why)) {
        const std::string error = host::StorageErrorText(why);
        Require(!error.empty() && OneLine(error), "a file refused as a disk gets a one-line reason", error);
        return;
    }
    const size_t headSize = std::min(file.size(), host::CONTAINER_HEAD_BYTES);
    // A footer is looked for only in a file that holds a head and a tail apart.
    const size_t tailSize =
        file.size() >= host::CONTAINER_HEAD_BYTES + host::CONTAINER_TAIL_BYTES ? host::CONTAINER_TAIL_BYTES : 0;
    const auto detected = host::DetectContainer(file.data(), headSize, file.data() + file.size() - tailSize, tailSize);
    Require(storage.Format() == detected, "a disk opens as the format detected",
            std::string(host::ContainerName(storage.Format())) + " opened, " + host::ContainerName(detected) + " detected");
    std::vector<uint8_t> sector(host::SECTOR_BYTES * 8);
    const uint64_t count = storage.SectorCount();
    // The first sectors one by one and in runs (the seeds' disks are that small), then
    // the middle and the end.
    for (uint64_t lba = 0; lba < count && lba < READ_SECTORS; ++lba) storage.Read(lba, 1, sector.data());
    for (uint64_t lba = 0; lba < count && lba < READ_SECTORS; lba += 8) storage.Read(lba, 8, sector.data());
    for (uint64_t lba : {count / 2, count == 0 ? 0 : count - 1, count}) storage.Read(lba, 1, sector.data());
}

}  // namespace

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzzing;
    if (size < 2) return 0;
    const uint8_t gapSectors = data[0];
    const bool ownTail = data[1] % 2 == 1;
    const size_t rest = size - 2;
    const size_t tailBytes = ownTail ? std::min(rest, host::CONTAINER_TAIL_BYTES) : 0;
    std::vector<uint8_t> head(data + 2, data + 2 + (rest - tailBytes));
    std::vector<uint8_t> tail(data + size - tailBytes, data + size);
    CheckDetection(head, tail);

    std::vector<uint8_t> file = head;
    if (ownTail) {
        file.resize(file.size() + gapSectors % 16 * host::SECTOR_BYTES);
        file.insert(file.end(), tail.begin(), tail.end());
    }
    CheckOpening(file);
    return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// libFuzzer's mutation, then (three times in four) the file's checksums set to match it.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (size > 2 && seed % 4 != 0) fuzzing::FixContainerChecksums(data + 2, size - 2);
    return size;
}
