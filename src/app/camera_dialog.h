#pragma once

#include "views/shell/modal_dialog.h"
#include "views/shell/services.h"

#include <functional>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;

namespace corvane {

// The camera's live picture and a shutter button. The rear camera is used where the
// device has one. Answers exactly once: the still, a cancel, or NoCamera when the
// camera fails, so that the caller can offer the picture chooser instead.
class CameraDialog : public ui::ModalDialog {
    Q_OBJECT
public:
    CameraDialog(QWidget *opener, std::function<void(ui::CameraShot)> done);
    ~CameraDialog() override;

    // False when the computer has no camera at all; then no dialog is needed.
    static bool cameraAvailable();

private:
    void answer(ui::CameraShot shot);

    std::function<void(ui::CameraShot)> m_done;
    QMediaCaptureSession *m_session;
    QCamera *m_camera;
    QImageCapture *m_capture;
    ui::Button *m_shutter;
    QLabel *m_problem;
};

} // namespace corvane
