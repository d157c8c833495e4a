#include "kext/KextGenerator.h"

#include "kext/GenerationReport.h"
#include "kext/PersonalityBuilder.h"
#include "plist/PropertyListWriter.h"
#include "support/FileOps.h"
#include "support/ProcessRunner.h"

#include <QDir>

namespace portsmith {

namespace {

constexpr double modelQueryTimeoutSeconds = 5.0;
constexpr double plistCheckTimeoutSeconds = 60.0;

// The query never fails: whatever goes wrong gives "Mac".
QString machineModelName(const ToolPaths& tools, const std::optional<QString>& machineModel)
{
    if (machineModel) {
        const QString given = machineModel->trimmed();
        if (!given.isEmpty())
            return given;
    }
    const QString answer = runProcessCapturing(tools.systemInfoTool, {QStringLiteral("-n"), QStringLiteral("hw.model")},
                                               modelQueryTimeoutSeconds)
                               .trimmed();
    if (answer.isEmpty() || answer.startsWith(QLatin1String("Failure/")))
        return QStringLiteral("Mac");
    return answer;
}

} // namespace

void generatePortwrightKext(const QString& in, const QList<USBControllerMap>& selectedControllers,
                            const ToolPaths& tools, const std::optional<QString>& machineModel)
{
    const QDir work(in);
    const QString reportPath = work.filePath(QStringLiteral("Portwright-report.txt"));
    if (selectedControllers.isEmpty()) {
        writeEmptyResultReport(reportPath);
        return;
    }

    const QString bundlePath = work.filePath(QStringLiteral("Portwright.kext"));
    const QString contentsPath = bundlePath + QStringLiteral("/Contents");
    const QString infoPlistPath = contentsPath + QStringLiteral("/Info.plist");
    removeItem(bundlePath);
    createFolder(contentsPath);

    const QString model = machineModelName(tools, machineModel);
    const QVariantMap info = kextInfoDictionary(kextPersonalities(selectedControllers, model));
    writeFileAtomically(infoPlistPath, xmlPropertyListData(info));

    runProcess(tools.propertyListTool, {QStringLiteral("-lint"), infoPlistPath}, std::nullopt,
               plistCheckTimeoutSeconds);

    writeGenerationReport(reportPath, selectedControllers);
}

} // namespace portsmith
