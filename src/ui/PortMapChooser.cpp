#include "ui/PortMapChooser.h"

#include "map/PortMapFormat.h"

#include <QFileDialog>

namespace portsmith {

namespace {

QFileDialog* dialogFor(QWidget* parent, const QString& objectName, const QString& title, const QString& filter)
{
    auto* dialog = new QFileDialog(parent, title, QString(), filter);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

void whenChosen(QFileDialog* dialog, std::function<void(const QString&)> chosen)
{
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString& path) { chosen(path); });
    dialog->open();
}

class FileDialogPortMapChooser final : public PortMapChooser {
public:
    void chooseMapToOpen(QWidget* parent, std::function<void(const QString&)> chosen) override
    {
        QFileDialog* dialog = dialogFor(parent, QStringLiteral("portMapOpenDialog"), QStringLiteral("Open Port Map"),
                                        portMapFileFilter());
        dialog->setFileMode(QFileDialog::ExistingFile);
        whenChosen(dialog, std::move(chosen));
    }

    void chooseMapToSave(QWidget* parent, const QString& suggested, std::function<void(const QString&)> chosen) override
    {
        QFileDialog* dialog = dialogFor(parent, QStringLiteral("portMapSaveDialog"), QStringLiteral("Save Port Map"),
                                        portMapFileFilter());
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // "desk" becomes desk.portsmith-map.json; a name with a suffix stays as typed.
        dialog->setDefaultSuffix(portMapFileSuffix().mid(1));
        dialog->selectFile(suggested);
        whenChosen(dialog, std::move(chosen));
    }

    void chooseKextToImport(QWidget* parent, std::function<void(const QString&)> chosen) override
    {
        QFileDialog* dialog =
            dialogFor(parent, QStringLiteral("kextImportDialog"), QStringLiteral("Import Port Map from Kext"),
                      QStringLiteral("Kexts, their Info.plist or a ZIP (*.kext *.plist *.zip);;All files (*)"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        // A kext is a folder: the desktop's own dialog could only step into it.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(chosen));
        QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, [dialog, shared](const QString& folder) {
            if (!folder.endsWith(QLatin1String(".kext"), Qt::CaseInsensitive))
                return;
            (*shared)(folder);
            dialog->reject();
        });
        whenChosen(dialog, [shared](const QString& path) { (*shared)(path); });
    }
};

} // namespace

std::shared_ptr<PortMapChooser> fileDialogPortMapChooser()
{
    return std::make_shared<FileDialogPortMapChooser>();
}

} // namespace portsmith
