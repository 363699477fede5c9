/*
 * Turns the text of one environment variable into a single fault point and tells storage code
 * whether its current write is the chosen one. The text is parsed on the first call and kept for
 * the life of the process, so later changes to the environment have no effect. PassHookPoint ends
 * the process and HookedWriteError supplies an errno; both compare the caller's write number with
 * the stored one.
 */
#include "host/storage/test_hook.h"

#include <csignal>
#include <cerrno>
#include <cstdlib>

namespace host {

namespace {

struct PointName {
    const char* name;
    HookPoint point;
};

constexpr PointName POINTS[] = {
    {"kill-saved", HookPoint::KillSaved}, {"kill-written", HookPoint::KillWritten},
    {"kill-done", HookPoint::KillDone},   {"eio", HookPoint::FailEio},
    {"enospc", HookPoint::FailNoSpace},
};

const TestHook& Hook() {
    std::string ignored;
    return ProcessTestHook(ignored);
}

}  // namespace

bool ParseTestHook(const std::string& text, TestHook& hook) {
    const size_t colon = text.find(':');
    // The length tested includes the colon, so at most nine digits pass and `n` cannot overflow.
    if (colon == std::string::npos || colon + 1 == text.size() || text.size() - colon > 10) return false;
    uint64_t n = 0;
    for (char c : text.substr(colon + 1)) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    for (const PointName& p : POINTS) {
        if (text.compare(0, colon, p.name) == 0 && n > 0) {
            hook = {p.point, n};
            return true;
        }
    }
    return false;
}

const TestHook& ProcessTestHook(std::string& error) {
    // Declared before `hook`, whose initializer may assign to it.
    static std::string malformed;
    static const TestHook hook = [] {
        TestHook h;
        const char* text = std::getenv("QUORVAN_TEST_HOOK");
        if (text != nullptr && *text != '\0' && !ParseTestHook(text, h))
            malformed = std::string("QUORVAN_TEST_HOOK: malformed value '") + text + "' (POINT:N)";
        return h;
    }();
    error = malformed;
    return hook;
}

void PassHookPoint(HookPoint point, uint64_t write) {
    const TestHook& hook = Hook();
    // SIGKILL cannot be caught and no destructor runs, so the files stay as a crash would leave
    // them.
    if (hook.point == point && hook.write == write) std::raise(SIGKILL);
}

int HookedWriteError(uint64_t write) {
    const TestHook& hook = Hook();
    if (hook.write != write) return 0;
    if (hook.point == HookPoint::FailEio) return EIO;
    if (hook.point == HookPoint::FailNoSpace) return ENOSPC;
    return 0;
}

}  // namespace host
