// Stops the run at the first note of a step after SIGINT or SIGTERM: the core is between
// two steps there (a sector just written has been written whole). The run's exit code is
// the shell's for the signal, 128 + its number: 130 for SIGINT, 143 for SIGTERM.
#pragma once

#include <string>

#include "host/cli/watch/run_record.h"

namespace host {

constexpr int EXIT_BY_SIGNAL = 128;  // the shell's code for a command signal N ended is 128 + N

class RunStopper : public RunObserver {
public:
    explicit RunStopper(const RunRecord& record) : record_(record) {}

    bool Stopped() const { return signal_ != 0; }
    int Signal() const { return signal_; }  // the signal that stopped the run, 0 while it runs
    // Where the run stopped and what it had written, for standard error.
    const std::string& Message() const { return message_; }

    // Ends the run through the core's own way out when a signal has arrived.
    void Noted(NoteKind kind) override;

private:
    const RunRecord& record_;
    std::string message_;
    int signal_ = 0;
};

}  // namespace host
