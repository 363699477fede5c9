// A test hook: QUORVAN_TEST_SIGNAL=SIGNAL:KIND:N raises SIGINT or SIGTERM (SIGNAL is INT
// or TERM) right after the Nth note of one kind (run, scan, row, pair, examination,
// write), so that tests stop a run at a chosen point without timing anything.
#pragma once

#include <optional>
#include <string>

#include "host/pc/run_observer.h"

namespace host {

class SignalHook : public RunObserver {
public:
    // The hook `text` asks for; none when it is malformed.
    static std::optional<SignalHook> FromText(const std::string& text);

    void Noted(NoteKind kind) override;

private:
    SignalHook(int signal, std::string kind, long after) : signal_(signal), kind_(std::move(kind)), after_(after) {}

    int signal_;
    std::string kind_;
    long after_;
    long seen_ = 0;
};

}  // namespace host
