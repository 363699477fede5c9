// A hook for tests of the storage layer, read from the environment variable
// QUORVAN_TEST_HOOK as "POINT:N", N counting the run's sector writes from 1:
//   kill-saved:N    SIGKILL once the journal record of write N is durable
//   kill-written:N  SIGKILL once write N reached the disk, before its done mark
//   kill-done:N     SIGKILL once the done mark of write N is in the journal
//   eio:N, enospc:N write N fails with EIO or ENOSPC, writing nothing
// It lets a test stop or fail a repair at an exact point without timing.
#pragma once

#include <cstdint>
#include <string>

namespace host {

enum class HookPoint { None, KillSaved, KillWritten, KillDone, FailEio, FailNoSpace };

struct TestHook {
    HookPoint point = HookPoint::None;
    uint64_t write = 0;
};

// False for a value of another shape.
bool ParseTestHook(const std::string& text, TestHook& hook);

// The hook of this process, read once; a malformed value sets `error` (empty otherwise).
const TestHook& ProcessTestHook(std::string& error);

// Kills the process when `point` of write `write` is the hook's.
void PassHookPoint(HookPoint point, uint64_t write);
// The errno that the hook makes write `write` fail with, or 0.
int HookedWriteError(uint64_t write);

}  // namespace host
