#pragma once

#include "app/CollectorServices.h"
#include "kext/TargetModel.h"

#include <QString>

namespace portsmith {

class ModelLink;

// Where a run on this Desktop works and what it leaves.
struct GenerationLocations {
    QString desktop;
    QString workFolder; // {Desktop}/Portsmith_Work, there only while a run is in progress
    QString zip;        // {Desktop}/Portwright.zip
    QString logFile;    // {work folder}/Portsmith-log.txt

    static GenerationLocations on(const QString& desktop);
};

// The generation run, from the background task that startCollection() starts:
// the Desktop's lock (another run on it fails this one at once), debris of
// killed runs, work folder, rescan when nothing is listed, kext and report,
// masking, log file, ZIP (replacing the earlier one only once complete, then
// read back), clean-up; each log line and state change on the model's thread.
// Never fails outward: a failure is logged as "ERROR: ..." and leaves the work
// folder for inspection. Ends quietly, wherever it is, if the model goes.
// `chosen` is the user's choice of Mac model (blank for none) and where it came from.
void runCollection(const ModelLink& model, const CollectorServices& services, const TargetModelChoice& chosen);

// Writes the activity log, masked (the scanned serial numbers too), to `location` (UTF-8, as a work-folder file). Throws
// PlatformError when the file cannot be written, ModelGone without a model.
void writeCollectorLog(const ModelLink& model, const QString& location);

} // namespace portsmith
