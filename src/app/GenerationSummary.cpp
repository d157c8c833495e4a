#include "app/GenerationSummary.h"

#include "kext/PersonalityBuilder.h"
#include "model/PortLimit.h"
#include "selection/PortSelection.h"
#include "support/ShownText.h"

namespace portsmith {

namespace {

QString writtenText(const ControllerWritten& written)
{
    QString text = QStringLiteral("%1 %2 port(s)").arg(written.label).arg(written.portsWritten);
    if (written.wholeTemplate)
        text += QStringLiteral(" (the whole template)");
    else if (written.portsWritten == 0)
        text += QStringLiteral(" (no port map)");
    return text;
}

} // namespace

GenerationSummary summariseGeneration(const QList<USBControllerMap>& controllers,
                                      const std::optional<TargetModelChoice>& target)
{
    GenerationSummary summary;
    summary.target = target;
    for (const USBControllerMap& controller : controllers) {
        ControllerWritten written;
        written.label = shownText(controllerLabel(controller)); // it reaches terminals
        written.portsWritten = writtenPortCount(controller);
        written.wholeTemplate =
            controller.portSource == USBControllerMap::PortSource::Template && controller.ports.isEmpty();
        written.limitApplies = shouldWarnAboutSystemPortLimit(controller);
        summary.controllers.append(written);
    }
    return summary;
}

QStringList portLimitExcessLines(const GenerationSummary& summary)
{
    QStringList lines;
    for (const ControllerWritten& written : summary.controllers) {
        if (!written.limitApplies || written.portsWritten <= systemPortLimit)
            continue;
        lines.append(QStringLiteral("%1: %2 ports written, %3 over the %4-port limit; macOS may not serve the ports "
                                    "beyond it without the XHCI port-limit patch.")
                         .arg(written.label)
                         .arg(written.portsWritten)
                         .arg(written.portsWritten - systemPortLimit)
                         .arg(systemPortLimit));
    }
    return lines;
}

QString generationSummaryLine(const GenerationSummary& summary)
{
    if (!summary.target)
        return QStringLiteral("Wrote no kext: no USB controller was found.");
    QStringList each;
    for (const ControllerWritten& written : summary.controllers)
        each.append(writtenText(written));
    return QStringLiteral("Wrote %1 controller(s)%2; target model %3 (%4).")
        .arg(summary.controllers.size())
        .arg(each.isEmpty() ? QString() : QStringLiteral(": ") + each.join(QStringLiteral(", ")))
        .arg(summary.target->model, targetModelOriginText(summary.target->origin));
}

OutcomeNotice completionNotice(const GenerationSummary& summary, const QString& zipPath)
{
    QStringList warnings = portLimitExcessLines(summary);
    if (!summary.target)
        warnings.append(
            QStringLiteral("No USB controller was found, so it holds no kext, only the report and the log."));
    else if (summary.target->model == genericMacModel())
        warnings.append(genericMacModelNotice());
    const QString written = QStringLiteral("Portwright.zip is written: %1").arg(zipPath);
    if (warnings.isEmpty())
        return OutcomeNotice::information(written);
    return OutcomeNotice::warning((QStringList{written} + warnings).join(QLatin1Char('\n')));
}

} // namespace portsmith
