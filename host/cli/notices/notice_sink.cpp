/*
 * Say escapes and prefixes a text, then either hands the line to Put at once or queues it for
 * Release, which writes the queue in order.
 */
#include "host/cli/notices/notice_sink.h"

#include "host/storage/full_transfer.h"

namespace host {

std::string MessageLine(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string line;
    for (char c : text) {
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

void NoticeSink::Say(const std::string& text) {
    // The LF is added after the escaping, so it is the one raw line end in the line.
    const std::string line = "quorvan: " + MessageLine(text) + "\n";
    if (holding_)
        held_.push_back(line);
    else
        Put(line);
}

void NoticeSink::Release() {
    holding_ = false;
    for (const std::string& line : held_) Put(line);
    // Emptied once written, so that a second Release repeats nothing.
    held_.clear();
}

void NoticeSink::Put(const std::string& line) {
    if (beforeLine) beforeLine();
    WriteStream(fd_, line.data(), line.size());  // nowhere left to say that standard error failed
}

}  // namespace host
