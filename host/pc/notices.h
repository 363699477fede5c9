// What the virtual PC tells the user besides the report: one line each, on standard
// error as "quorvan: ..." when `echo` is set, otherwise kept for a test to read.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host {

class Notices {
public:
    void Say(const std::string& line);
    const std::vector<std::string>& Said() const { return said_; }

    bool echo = false;
    std::function<void()> beforeEcho;  // called before a line is echoed (a progress line makes way)

private:
    std::vector<std::string> said_;
};

}  // namespace host
