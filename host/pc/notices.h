// What the virtual PC tells the user besides the report: one line each, on standard
// error as "quorvan: ..." when `echo` is set (the program), otherwise dropped.
#pragma once

#include <functional>
#include <string>

namespace host {

class Notices {
public:
    void Say(const std::string& line);

    bool echo = false;
    std::function<void()> beforeEcho;  // called before a line is echoed (a progress line makes way)
};

}  // namespace host
