// Stops the run at the first note of a step after SIGINT or SIGTERM: the core is between
// two steps there (a sector just written has been written whole), and the program ends
// with 130.
#pragma once

#include <string>

#include "host/cli/watch/run_record.h"

namespace host {

constexpr int EXIT_INTERRUPTED = 130;  // the shell's code for a command a signal ended

class RunStopper : public RunObserver {
public:
    explicit RunStopper(const RunRecord& record) : record_(record) {}

    bool Stopped() const { return !message_.empty(); }
    // Where the run stopped and what it had written, for standard error.
    const std::string& Message() const { return message_; }

    // Ends the run through the core's own way out when a signal has arrived.
    void Noted(NoteKind kind) override;

private:
    const RunRecord& record_;
    std::string message_;
};

}  // namespace host
