// What the virtual PC tells the user besides the report, one line each: handed to
// `sink` (the program puts it on standard error), dropped where none is set.
#pragma once

#include <functional>
#include <string>

namespace host {

class Notices {
public:
    void Say(const std::string& line) const {
        if (sink) sink(line);
    }

    std::function<void(const std::string&)> sink;
};

}  // namespace host
