#include "ui/RecordingChooser.h"

#include <QFileDialog>

namespace portsmith {

namespace {

class FileDialogRecordingChooser final : public RecordingChooser {
public:
    void chooseRecording(QWidget* parent, std::function<void(const QString& path)> chosen) override
    {
        auto* dialog = new QFileDialog(parent, QStringLiteral("Open Registry Recording"), QString(),
                                       QStringLiteral("Registry recordings (*.xml *.plist *.ioreg);;All files (*)"));
        dialog->setObjectName(QStringLiteral("recordingDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen = std::move(chosen)](const QString& path) { chosen(path); });
        dialog->open();
    }
};

} // namespace

std::shared_ptr<RecordingChooser> fileDialogRecordingChooser()
{
    return std::make_shared<FileDialogRecordingChooser>();
}

} // namespace portsmith
