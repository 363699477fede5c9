// The partition type a table gives what lies in a partition: by libblkid's name of its
// file system (ext4: 83h and Linux file system, swap: 82h and Linux swap, ntfs: 07h and
// basic data, ...), and the EFI system partition's.
#pragma once

#include <cstdint>
#include <string>

#include "host/filesystem/find/gpt_table.h"

namespace host {

constexpr uint8_t ESP_TYPE = 0xEF;

// The GUID of text "C12A7328-F81F-11D2-BA4B-00A0C93EC93B" in its on-disk byte order.
Guid GuidFromText(const char* text);

// The text of `guid`, as GuidFromText takes it (upper case).
std::string GuidText(const Guid& guid);

Guid EspGuid();

// 0 and an all-zero GUID for a name no type is known of.
uint8_t MbrTypeOfProbed(const std::string& type);
Guid GptTypeOfProbed(const std::string& type);

}  // namespace host
