/*
 * Turns parsed options into a virtual PC, BIOS disks first and ATA drives after them. Each disk is
 * opened, given its mapfile, recorded in the machine's files and facts, and last moved into the
 * PC. That order matters: a mapfile can change the disk's size, and the records are read from a
 * storage that the move gives away. The first disk that fails ends the build.
 */
#include "host/cli/machine/build_machine.h"

#include "host/cli/machine/attach_mapfile.h"
#include "host/cli/notices/storage_words.h"

namespace host {

namespace {

// Splits each entry at its first equals sign, so A=b=c becomes A with the value b=c. Entries
// without one are skipped, and a repeated name keeps its last value. The array must end with a
// null pointer.
void CopyEnvironment(char** environment, VirtualPc& pc) {
    for (char** entry = environment; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos) pc.environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
}

bool Unopened(const StorageError& why, std::string& error) {
    error = "cannot open " + StorageErrorText(why);
    return false;
}

// The files a disk's run must not overwrite: its storage's and its mapfile.
std::vector<std::string> Held(const DiskStack& storage, const std::string& mapfile) {
    std::vector<std::string> files = storage.Files();
    if (!mapfile.empty()) files.push_back(mapfile);
    return files;
}

bool LayMapfile(const std::string& mapfile, DiskStack& storage, Machine& machine, std::string& error) {
    std::string note;
    if (!AttachMapfile(mapfile, storage, error, note)) return false;
    if (!note.empty()) machine.notes.push_back(note);
    return true;
}

bool AttachBiosDisks(const MachineOptions& options, Machine& machine, std::string& error) {
    for (const DiskOption& d : options.disks) {
        BiosDisk disk;
        StorageError why;
        if (!disk.storage.Open(d.path, d.offset, d.format, why)) return Unopened(why, error);
        if (!d.mapfile.empty() && !LayMapfile(d.mapfile, disk.storage, machine, error)) return false;
        machine.files.push_back({d.path, Held(disk.storage, d.mapfile)});
        // Raw() can give null, and such a disk goes without read-ahead.
        if (DiskImage* raw = disk.storage.Raw()) raw->UseReadAhead(true);
        disk.chs = d.chs;
        disk.edd = d.edd;
        disk.undo = {!options.noUndo, options.undoPath};
        machine.facts.biosDisks.push_back(
            {d.path, disk.storage.SectorCount(), d.chs.has_value(), d.offset, disk.storage.Format()});
        // Disks are appended in option order, and the caller finds the disk of a run by its drive
        // code less the first BIOS code, so the order must stay.
        machine.pc.Bios().Disks().push_back(std::move(disk));
    }
    return true;
}

bool AttachAtaDrives(const MachineOptions& options, Machine& machine, std::string& error) {
    // Without ATA options no controller is installed and machine.ata stays null, which users of
    // the pointer must expect.
    if (options.ata.empty()) return true;
    machine.ata = &InstallAtaController(machine.pc);
    for (const AtaOption& a : options.ata) {
        DiskStack storage;
        StorageError why;
        if (!storage.Open(a.path, a.offset, a.format, why)) return Unopened(why, error);
        if (!a.mapfile.empty() && !LayMapfile(a.mapfile, storage, machine, error)) return false;
        machine.files.push_back({a.path, Held(storage, a.mapfile)});
        // The drive's position is the index into the facts, unlike the BIOS list, which goes by
        // order of attachment.
        machine.facts.ataDrives[static_cast<size_t>(a.position)] =
            AttachedDisk{a.path, storage.SectorCount(), false, a.offset, storage.Format()};
        machine.ata->Attach(a.position, std::move(storage));
    }
    return true;
}

}  // namespace

// On false the machine may already hold some of the disks, so the caller must give it up and not
// run it.
bool BuildMachine(const MachineOptions& options, char** environment, Machine& machine, std::string& error) {
    if (!AttachBiosDisks(options, machine, error) || !AttachAtaDrives(options, machine, error)) return false;
    CopyEnvironment(environment, machine.pc);
    machine.pc.commandTail = options.commandTail;
    machine.pc.runOptions.deepScan = options.deepScan;
    return true;
}

// Needs the options alone, so it can be called before any disk is opened.
std::vector<std::string> DiskPaths(const MachineOptions& options) {
    std::vector<std::string> paths;
    for (const DiskOption& d : options.disks) paths.push_back(d.path);
    for (const AtaOption& a : options.ata) paths.push_back(a.path);
    return paths;
}

}  // namespace host
