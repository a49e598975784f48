#include "app/camera_dialog.h"

#include "views/shell/theme.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QImageWriter>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace corvane {

namespace {

QCameraDevice rearCamera()
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice &camera : cameras)
        if (camera.position() == QCameraDevice::BackFace)
            return camera;
    return QMediaDevices::defaultVideoInput();
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

bool CameraDialog::cameraAvailable()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

CameraDialog::CameraDialog(QWidget *opener, std::function<void(ui::CameraShot)> done)
    : ModalDialog(opener, QStringLiteral("拍攝照片"), true), m_done(std::move(done)),
      m_session(new QMediaCaptureSession(this)), m_camera(new QCamera(rearCamera(), this)),
      m_capture(new QImageCapture(this))
{
    setObjectName(QStringLiteral("cameraDialog"));
    auto *preview = new QVideoWidget(this);
    preview->setObjectName(QStringLiteral("cameraPreview"));
    preview->setAccessibleName(QStringLiteral("相機畫面"));
    ui::setEmMinimumHeight(preview, 18);
    body()->addWidget(preview, 1);
    m_problem = ui::makeLabel(QString(), "muted", this);
    m_problem->setWordWrap(true);
    m_problem->hide();
    body()->addWidget(m_problem);

    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_capture);
    m_session->setVideoOutput(preview);

    addCancelButton();
    m_shutter = addFooterButton(QStringLiteral("拍照"), ui::ButtonVariant::Primary, "shutter");
    m_shutter->setAccessibleName(QStringLiteral("拍下照片"));
    m_shutter->setEnabled(false);
    connect(m_capture, &QImageCapture::readyForCaptureChanged, m_shutter, &QWidget::setEnabled);
    connect(m_shutter, &QPushButton::clicked, this, [this] {
        m_shutter->setEnabled(false);
        m_capture->capture();
    });
    connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
        const QByteArray jpeg = jpegOf(image);
        answer(jpeg.isEmpty() ? ui::CameraShot{ui::CameraShot::Outcome::NoCamera, {}}
                              : ui::CameraShot{ui::CameraShot::Outcome::Taken, jpeg});
    });
    // A camera that fails (in use by another program, no permission) hands over to the
    // picture chooser.
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error) {
        if (error != QCamera::NoError)
            answer({ui::CameraShot::Outcome::NoCamera, {}});
    });
    connect(m_capture, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error error) {
        if (error != QImageCapture::NoError)
            answer({ui::CameraShot::Outcome::NoCamera, {}});
    });
    connect(this, &ModalDialog::dismissed, this, [this] { answer({ui::CameraShot::Outcome::Cancelled, {}}); });
    m_camera->start();
}

CameraDialog::~CameraDialog()
{
    m_camera->stop();
}

void CameraDialog::answer(ui::CameraShot shot)
{
    if (!m_done)
        return;
    const auto done = std::move(m_done);
    m_done = nullptr;
    dismiss();
    done(std::move(shot));
}

} // namespace corvane
