#pragma once

#include <QString>

namespace portsmith {

// Where the registry a scan reads comes from, for the words the report, Help
// and the window use about it: each names the source it really read.
struct RegistrySource {
    enum class Kind {
        None,            // no registry to read on this platform
        LiveMacRegistry, // this Mac's registry, read live through `location`, the registry tool
        Recording,       // a recorded registry: `location` is its file, empty for standard input
        LinuxSysfs,      // Linux sysfs below `location`
    };
    Kind kind = Kind::None;
    QString location;

    static RegistrySource liveMacRegistry(const QString& registryTool) { return {Kind::LiveMacRegistry, registryTool}; }
    static RegistrySource recording(const QString& file) { return {Kind::Recording, file}; }
    static RegistrySource linuxSysfs(const QString& root) { return {Kind::LinuxSysfs, root}; }

    // Whether it shows this machine rather than a record of some machine: the
    // live registry, /sys itself, or nothing at all.
    bool isThisMachine() const;
    // "the registry recording two_controllers.xml", "the registry recording
    // read from standard input", "Linux sysfs below /sys", "this Mac's live
    // registry", "no registry".
    QString description() const;
    // What keeps the user's decisions about this source apart from those
    // about any other (the Target model typed for it, its remembered map):
    // "machine" for this machine, else the kind and the recording's file or
    // the tree's root, resolved; empty for a recording read from standard
    // input or through a pipe's path, which have nothing to be known again by.
    QString key() const;

    bool operator==(const RegistrySource&) const = default;
};

} // namespace portsmith
