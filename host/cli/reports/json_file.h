// The file of the JSON report (--json FILE), an OutputFile: FILE is new or an earlier
// report of ours, written whole when the run ends.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cli/reports/output_file.h"

namespace host {

class JsonFile {
public:
    bool Open(const std::string& path, const std::vector<DiskFiles>& disks, std::string& error) {
        return file_.Open(path, disks, error);
    }
    bool IsOpen() const { return file_.IsOpen(); }
    // Writes the document, indented, with a final newline. Bytes that are not UTF-8 (in a
    // path or a command word) are written as U+FFFD.
    bool Write(const nlohmann::ordered_json& document, std::string& error);

private:
    // How every report of ours begins: the document as Write indents it.
    OutputFile file_{"the JSON report", "a JSON report of quorvan", "{\n  \"quorvan\": {"};
};

}  // namespace host
