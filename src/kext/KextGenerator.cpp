#include "kext/KextGenerator.h"

#include "kext/GenerationReport.h"
#include "kext/PersonalityBuilder.h"
#include "kext/PortNumberCheck.h"
#include "kext/TargetModel.h"
#include "plist/PropertyListWriter.h"
#include "support/FileOps.h"
#include "support/ProcessRunner.h"

#include <QDir>

namespace portsmith {

namespace {

constexpr double plistCheckTimeoutSeconds = 60.0;

} // namespace

std::optional<TargetModelChoice> generatePortwrightKext(
    const QString& in, const QList<USBControllerMap>& selectedControllers, const ToolPaths& tools,
    const std::optional<QString>& userChoice, const std::optional<QString>& recordedModel, const ReportContext& report)
{
    const QDir work(in);
    const QString reportPath = work.filePath(QStringLiteral("Portwright-report.txt"));
    if (selectedControllers.isEmpty()) {
        writeEmptyResultReport(reportPath, report.source);
        return std::nullopt;
    }

    // Before anything is written: a refused list leaves no bundle behind.
    checkPortNumbersApart(selectedControllers);
    const QString bundlePath = work.filePath(QStringLiteral("Portwright.kext"));
    const QString contentsPath = bundlePath + QStringLiteral("/Contents");
    const QString infoPlistPath = contentsPath + QStringLiteral("/Info.plist");
    removeItem(bundlePath);
    createFolder(contentsPath);

    TargetModelChoice target = chooseTargetModel(userChoice, recordedModel, tools);
    if (target.origin == TargetModelOrigin::UserChoice)
        target.origin = report.choiceOrigin;
    const QVariantMap info = kextInfoDictionary(kextPersonalities(selectedControllers, target.model));
    writeWorkFile(infoPlistPath, xmlPropertyListData(info));

    runProcess(tools.propertyListTool, {QStringLiteral("-lint"), infoPlistPath}, std::nullopt,
               plistCheckTimeoutSeconds);

    QStringList notes{targetModelLine(target)};
    if (target.model == genericMacModel())
        notes.append(genericMacModelNotice());
    notes.append(report.notes);
    writeGenerationReport(reportPath, selectedControllers, report.source, notes);
    return target;
}

} // namespace portsmith
