#include "host/pc/virtual_pc.h"

#include "host/pc/edd_packets.h"

namespace host {

namespace {

VirtualPc* current = nullptr;

constexpr uint8_t FLOATING_BUS = 0xFF;  // what a port without a device reads

// The block at DS:SI that int 13h functions 42h, 43h and 48h take.
std::vector<uint8_t> RequestBlock(const FarMemory& memory, uint8_t vector, const platform::Registers& r) {
    const uint8_t function = platform::High(r.ax);
    if (vector != 0x13 || (function != 0x42 && function != 0x43 && function != 0x48)) return {};
    const uint8_t* p = memory.Resolve(r.ds, r.si);
    if (p == nullptr) return {};
    return std::vector<uint8_t>(p, p + (function == 0x48 ? sizeof(DriveParameterTable) : sizeof(DiskAddressPacket)));
}

}  // namespace

namespace {

// Eight of the longest EDD transfers (127 sectors): what the lent read-ahead fetches in
// one read of the disk.
constexpr uint16_t TRANSFER_SECTORS = 8 * 127;
constexpr size_t TRANSFER_BYTES = TRANSFER_SECTORS * 512;  // whole pages
static_assert(TRANSFER_BYTES <= FarMemory::LENT_ROOM);

}  // namespace

VirtualPc::VirtualPc(DosConfig dos)
    : bios_(memory_),
      dos_(dos, bios_),
      clock_(std::make_unique<RealClock>()),
      transferBuffer_(static_cast<uint8_t*>(std::aligned_alloc(4096, TRANSFER_BYTES))) {
    if (!transferBuffer_) return;  // the deep scan then reads as the default scan does
    memory_.Lend(transferBuffer_.get(), TRANSFER_BYTES);
    runOptions.transferBuffer = transferBuffer_.get();
    runOptions.transferSectors = TRANSFER_SECTORS;
}

VirtualPc* VirtualPc::Current() { return current; }
void VirtualPc::SetCurrent(VirtualPc* pc) { current = pc; }

void VirtualPc::Interrupt(uint8_t vector, platform::Registers& r) {
    ++log_.interruptCount;
    if (vector == 0x13) ++log_.diskInterruptCount;
    LoggedCall call;
    if (log_.enabled) {
        call.vector = vector;
        call.before = r;
        call.request = RequestBlock(memory_, vector, r);
    }
    switch (vector) {
        case 0x13: bios_.Handle(r); break;
        case 0x21: dos_.HandleDos(r); break;
        case 0x2F: dos_.HandleMultiplex(r); break;
        default: break;  // an interrupt nobody answers leaves the registers as they were
    }
    if (log_.enabled) {
        call.after = r;
        log_.calls.push_back(std::move(call));
    }
}

PortDevice* VirtualPc::DeviceFor(uint16_t port) {
    for (auto& device : ports_)
        if (device->Claims(port)) return device.get();
    return nullptr;
}

void VirtualPc::LogPort(LoggedCall::Kind kind, uint16_t port, uint16_t value) {
    if (!log_.enabled) return;
    LoggedCall call;
    call.kind = kind;
    call.port = port;
    call.value = value;
    log_.calls.push_back(call);
}

uint8_t VirtualPc::PortIn8(uint16_t port) {
    PortDevice* device = DeviceFor(port);
    const uint8_t value = device ? device->In8(port) : FLOATING_BUS;
    LogPort(LoggedCall::Kind::PortIn8, port, value);
    return value;
}

void VirtualPc::PortOut8(uint16_t port, uint8_t value) {
    LogPort(LoggedCall::Kind::PortOut8, port, value);
    if (PortDevice* device = DeviceFor(port)) device->Out8(port, value);
}

uint16_t VirtualPc::PortIn16(uint16_t port) {
    PortDevice* device = DeviceFor(port);
    const uint16_t value = device ? device->In16(port) : 0xFFFF;
    LogPort(LoggedCall::Kind::PortIn16, port, value);
    return value;
}

void VirtualPc::Write(const char* bytes, size_t count) {
    if (outputSink)
        outputSink(bytes, count);
    else
        output.append(bytes, count);
}

}  // namespace host
