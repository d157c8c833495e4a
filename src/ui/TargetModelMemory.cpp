#include "ui/TargetModelMemory.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace portsmith {

namespace {

const QString key = QStringLiteral("generation/targetModel");

// An explicit file rather than QSettings' default location, which Qt fixes
// at first use and would not follow a changed config folder.
QString settingsFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Portsmith/portsmith.conf"));
}

} // namespace

QString rememberedTargetModel()
{
    return QSettings(settingsFile(), QSettings::IniFormat).value(key).toString();
}

void rememberTargetModel(const QString& model)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(key, model);
}

} // namespace portsmith
