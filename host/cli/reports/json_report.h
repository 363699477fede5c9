// The machine-readable report of a run (--json FILE): built from what the core noted and
// what the command line attached, never from the printed table. Its layout is versioned
// by "format" and documented in doc/json-format.md; serialized here and nowhere else.
#pragma once

#include <nlohmann/json.hpp>

#include "host/cli/watch/run_facts.h"
#include "host/cli/watch/run_record.h"

namespace host {

constexpr int JSON_FORMAT = 2;

nlohmann::ordered_json JsonReport(const RunRecord& record, const RunFacts& facts);

}  // namespace host
