#pragma once

#include "app/camera_module.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/services.h"

#include <QStringList>

#include <functional>
#include <optional>

class QLabel;

namespace corvane {

// The camera module's two entry points.
struct CameraModule {
    CameraAvailableFunction available = nullptr;
    OpenCameraFunction open = nullptr;
};

// Loads the camera module from the first of `folders` that has it. None when no folder
// has a module that loads and has both entry points.
std::optional<CameraModule> loadCameraModule(const QStringList &folders);
// Where the program looks: beside it, then where an installation puts its modules.
QStringList cameraModuleFolders();
// The module, loaded on first use and kept; null when it cannot be had.
const CameraModule *cameraModule();

// The camera's live picture and a shutter button. Answers exactly once: the still, a
// cancel, or NoCamera when the camera fails, so that the caller can offer the picture
// chooser instead.
class CameraDialog : public ui::ModalDialog {
    Q_OBJECT
public:
    CameraDialog(QWidget *opener, const CameraModule &module, std::function<void(ui::CameraShot)> done);
    // The camera stops before its live picture goes.
    ~CameraDialog() override;

private:
    void answer(ui::CameraShot shot);

    std::function<void(ui::CameraShot)> m_done;
    ui::Button *m_shutter;
    CameraFeed *m_feed = nullptr;
};

} // namespace corvane
