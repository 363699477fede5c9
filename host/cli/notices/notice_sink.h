// The one way the program says a line on standard error: "quorvan: " and the text, every
// control byte of it shown as \xHH (a path or a command word may hold any bytes, and a
// CR, LF or escape sequence among them would forge or rewrite a line), a progress line
// on the same terminal wiped first. While the report goes where standard error goes (a
// terminal, one file) the lines wait for its end, so that none lands inside it.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace host {

// `text` with every control byte (below 20h, and 7Fh) shown as \xHH.
std::string MessageLine(const std::string& text);

class NoticeSink {
public:
    explicit NoticeSink(int fd = STDERR_FILENO) : fd_(fd) {}
    NoticeSink(const NoticeSink&) = delete;
    NoticeSink& operator=(const NoticeSink&) = delete;

    void Say(const std::string& text);
    // A line redrawn in place (the progress of --recover's copying): "quorvan: " and the
    // text, control bytes shown as above; the next line said, or Wipe, wipes it first.
    void Show(const std::string& text);
    void Wipe();
    // From Hold on, lines wait until Release says them, in their order.
    void Hold() { holding_ = true; }
    void Release();

    std::function<void()> beforeLine;  // makes way for a line (wipes the progress line)

private:
    void Put(const std::string& line);

    int fd_;
    bool holding_ = false;
    std::vector<std::string> held_;
    size_t shownLength_ = 0;  // characters of the line Show drew; 0: none shown
};

}  // namespace host
