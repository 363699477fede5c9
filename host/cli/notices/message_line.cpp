/*
 * Rewrites a text byte by byte; a control byte becomes four visible characters, so an LF turns
 * into \x0A.
 */
#include "host/cli/notices/message_line.h"

namespace host {

std::string MessageLine(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string line;
    for (char c : text) {
        // Where char is signed, bytes from 80h up would compare as negative and be escaped too.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            line += c;
            continue;
        }
        line += "\\x";
        line += HEX[byte >> 4];
        line += HEX[byte & 0xF];
    }
    return line;
}

}  // namespace host
