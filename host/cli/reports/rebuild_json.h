// The "rebuild" object of the JSON report: every sector written (or to be) and why.
#pragma once

#include <nlohmann/json.hpp>

#include "host/cli/rebuild/rebuild_report.h"

namespace host {

nlohmann::ordered_json RebuildJson(const RebuildReport& report);

}  // namespace host
