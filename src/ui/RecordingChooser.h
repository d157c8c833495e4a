#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace portsmith {

// Asks the user for a registry recording to open. Returns at once; `chosen`
// gets the file's path, and is not called when the user cancels.
class RecordingChooser {
public:
    virtual ~RecordingChooser() = default;
    virtual void chooseRecording(QWidget* parent, std::function<void(const QString& path)> chosen) = 0;
};

// The desktop's file dialog, window-modal, for property-list files.
std::shared_ptr<RecordingChooser> fileDialogRecordingChooser();

} // namespace portsmith
