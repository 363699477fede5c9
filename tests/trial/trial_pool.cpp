/*
 * Workers take trial offsets from one shared atomic counter until the range runs out and add their
 * verdicts to one tally under a mutex, so the order of the failures can vary between runs.
 */
#include "trial_pool.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace geometry_trials {

Tally RunTrials(uint32_t first, uint32_t count, unsigned jobs, const std::string& scratch) {
    Tally tally;
    std::mutex lock;
    std::atomic<uint32_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < std::max(1u, jobs); ++j)
        workers.emplace_back([&, j] {
            // One folder per worker, reused by its trials in turn, keeps concurrent trials apart.
            const std::string folder = scratch + "/trial" + std::to_string(j);
            for (uint32_t i = next++; i < count; i = next++) {
                const Trial trial = DrawTrial(first + i);
                const Outcome outcome = RunTrial(trial, folder);
                // Locked only after the trial has run, so trials overlap and just the counting is
                // serialized.
                const std::lock_guard<std::mutex> hold(lock);
                ++tally.counts[static_cast<size_t>(outcome.verdict)];
                ++tally.byKind[KindText(trial)][static_cast<size_t>(outcome.verdict)];
                if (outcome.verdict == Verdict::Wrong || outcome.verdict == Verdict::RefusedWithoutTruth)
                    tally.failures.push_back(std::string(VerdictName(outcome.verdict)) + ": " + TrialText(trial) + "\n" +
                                             outcome.detail);
            }
            std::system(("rm -rf '" + folder + "'").c_str());
        });
    // The workers hold references to this function's locals, so all must end before it returns.
    for (std::thread& w : workers) w.join();
    return tally;
}

}  // namespace geometry_trials
