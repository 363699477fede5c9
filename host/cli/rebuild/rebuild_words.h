// The rebuild plan's reasons and notes in words, for its lines on standard error and the
// text fields of its JSON object.
#pragma once

#include <string>

#include "host/filesystem/rebuild/rebuild_writes.h"

namespace host {

std::string PlaceText(const DiskPlace& place);        // "the ext4 at sector 34,816", "the disk's end"
std::string SkipText(const SkipFact& skip);           // why nothing of a file system is written; "" when rebuilt
std::string NoteText(const FileSystemNote& note);     // "its size, 100,800 sectors, to a cylinder boundary"
std::string TableNoteText(const TablePlan& table);    // "a new MBR with an EBR chain"
std::string LeftOutText(const TableLeftOut& left);    // "the swap at sector 9,000 gets no entry: ..."
std::string WhyText(const SectorWrite& write);        // "boot sector", "FAT copy 2", "partition table (MBR)"
std::string PlanRefusalText(const PlanRefusal& refusal);  // "" when the plan was not refused

}  // namespace host
