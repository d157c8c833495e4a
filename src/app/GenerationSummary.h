#pragma once

#include "app/OutcomeNotice.h"
#include "kext/TargetModel.h"
#include "model/UsbTopology.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace portsmith {

// What one run wrote for one controller.
struct ControllerWritten {
    QString label;              // "XHC (8086:A36D)"
    int portsWritten = 0;       // in its port map; 0 without one
    bool wholeTemplate = false; // none ticked of template ports: the template as a whole
    bool limitApplies = false;  // the 15-port rule counts for it
};

// What a run wrote, for the completion banner and `generate`'s summary line.
struct GenerationSummary {
    QList<ControllerWritten> controllers;
    std::optional<TargetModelChoice> target; // none: no kext was written (no controllers)
};

// From the controllers handed to generation (controllersForGeneration) and
// the model their port maps are for.
GenerationSummary summariseGeneration(const QList<USBControllerMap>& controllers,
                                      const std::optional<TargetModelChoice>& target);

// One line per controller the limit applies to that has more ports written:
// "XHC (8086:A36D): 16 ports written, 1 over the 15-port limit; macOS may not
// serve the ports beyond it without the XHCI port-limit patch."
QStringList portLimitExcessLines(const GenerationSummary& summary);

// "Wrote 2 controller(s): XHC2 (1B21:2142) 3 port(s), XHC (8086:A36D) 24
// port(s) (the whole template); target model iMac15,1 (from the recording)."
// A controller without a port map: "XHC (8086:A36D) 0 port(s) (no port map)".
// Without a kext: "Wrote no kext: no USB controller was found."
QString generationSummaryLine(const GenerationSummary& summary);

// The banner of a completed run: where the ZIP is, then each controller over
// the limit, the generic model's notice, or that it holds no kext, any of
// which make it a warning.
OutcomeNotice completionNotice(const GenerationSummary& summary, const QString& zipPath);

} // namespace portsmith
