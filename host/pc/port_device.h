// A device on the virtual PC's I/O ports.
#pragma once

#include <cstdint>

namespace host {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual bool Claims(uint16_t port) const = 0;
    virtual uint8_t In8(uint16_t port) = 0;
    virtual void Out8(uint16_t port, uint8_t value) = 0;
    virtual uint16_t In16(uint16_t port) = 0;
};

}  // namespace host
