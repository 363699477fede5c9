/*
 * Reads a hook from SIGNAL:KIND:N and, as the run reports its notes, counts those of the one kind
 * and raises the signal at the Nth.
 */
#include "signal_hook.h"

#include <signal.h>

#include <cstdlib>

namespace host {

std::optional<SignalHook> SignalHook::FromText(const std::string& text) {
    const size_t first = text.find(':');
    // For "INT:scan:3" first is 3 and second is 8. A search from npos finds nothing, so a text
    // without a colon is refused below.
    const size_t second = text.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    const std::string name = text.substr(0, first);
    const int signal = name == "INT" ? SIGINT : name == "TERM" ? SIGTERM : 0;
    char* end = nullptr;
    const long after = std::strtol(text.c_str() + second + 1, &end, 10);
    if (signal == 0 || after < 1 || *end != '\0') return std::nullopt;
    return SignalHook(signal, text.substr(first + 1, second - first - 1), after);
}

namespace {

// The hook's name of a kind of note; none for the ends of the scan and of a repair.
const char* KindName(NoteKind kind) {
    switch (kind) {
        case NoteKind::Run: return "run";
        case NoteKind::ScanPosition: return "scan";
        case NoteKind::FatRow: return "row";
        case NoteKind::Examination: return "examination";
        case NoteKind::PairPosition: return "pair";
        case NoteKind::SectorWrite: return "write";
        case NoteKind::PairClass: return "class";
        case NoteKind::UnreadableCandidate: return "unreadable";
        case NoteKind::ScanDone:
        case NoteKind::RepairDone: break;
    }
    return "";
}

}  // namespace

void SignalHook::Noted(NoteKind kind) {
    // The count goes up only for notes of the chosen kind, and the test for equality raises the
    // signal once, not at each later note.
    if (kind_ == KindName(kind) && ++seen_ == after_) raise(signal_);
}

}  // namespace host
