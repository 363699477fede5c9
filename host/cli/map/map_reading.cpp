/*
 * Gathers the map's two disk readings: nestings need the findings, while structures are surveyed
 * with or without them.
 */
#include "host/cli/map/map_reading.h"

namespace host {

MapReading ReadForMap(DiskLayer& disk, const std::vector<FileSystemFinding>* findings) {
    MapReading reading;
    if (findings != nullptr) reading.nestings = FindNestings(disk, *findings);
    reading.structures = SurveyStructures(disk, findings);
    return reading;
}

}  // namespace host
