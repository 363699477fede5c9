// 8.3 names as DOS wrote them: bytes of an OEM code page, decoded through iconv.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The code page of short names where none is given: mtools' default, and Western Europe's DOS.
constexpr const char* DEFAULT_CODE_PAGE = "CP850";

// Whether iconv knows `codePage` ("CP850") as a source of text.
bool KnownCodePage(const std::string& codePage);

// "NAME.EXT" of the 32-byte short entry `entry`, its bytes decoded from `codePage` into
// UTF-8 (a byte the page does not map stays as it is), the lower-case flags of Windows NT
// applied.
std::string ShortNameText(const uint8_t* entry, const std::string& codePage);

// The name as The Sleuth Kit makes it from the short entry alone: bytes beyond ASCII as '^'.
// Where the reader's name is this, it had no long name to give.
bool IsReaderShortName(const std::string& readerName, const uint8_t* entry);

}  // namespace host
