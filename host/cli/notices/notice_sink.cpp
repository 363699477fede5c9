/*
 * Prefixes and escapes text and writes it to one descriptor. Say queues a line while holding and
 * otherwise passes it to Put, which clears the progress line, calls beforeLine and writes. Show,
 * Wipe and Put share shownLength_, so it must match what is on the screen.
 */
#include "host/cli/notices/notice_sink.h"

#include "host/storage/full_transfer.h"

namespace host {

std::string MessageLine(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string line;
    for (char c : text) {
        // Where char is signed, bytes from 80h up would compare as below 20h and UTF-8 names would
        // come out as \xHH.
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
    const std::string line = "quorvan: " + MessageLine(text) + "\n";
    if (holding_)
        held_.push_back(line);
    else
        Put(line);
}

void NoticeSink::Release() {
    holding_ = false;
    for (const std::string& line : held_) Put(line);
    held_.clear();
}

void NoticeSink::Show(const std::string& text) {
    const std::string line = "quorvan: " + MessageLine(text);
    std::string drawn = "\r" + line;
    // Blanks cover the tail of a longer line drawn before.
    if (line.size() < shownLength_) drawn += std::string(shownLength_ - line.size(), ' ');
    WriteStream(fd_, drawn.data(), drawn.size());
    shownLength_ = line.size();
}

void NoticeSink::Wipe() {
    if (shownLength_ == 0) return;
    // The two extra places hold the CRs around the blanks.
    std::string wipe(shownLength_ + 2, ' ');
    wipe.front() = wipe.back() = '\r';
    WriteStream(fd_, wipe.data(), wipe.size());
    shownLength_ = 0;
}

void NoticeSink::Put(const std::string& line) {
    Wipe();
    if (beforeLine) beforeLine();
    WriteStream(fd_, line.data(), line.size());  // nowhere left to say that standard error failed
}

}  // namespace host
