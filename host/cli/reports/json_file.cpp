/*
 * Dumps the report with the two-space indent that the opening text in the header must match, then
 * has OutputFile write it.
 */
#include "host/cli/reports/json_file.h"

namespace host {

bool JsonFile::Write(const nlohmann::ordered_json& document, std::string& error) {
    return file_.Write(document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n", error);
}

}  // namespace host
