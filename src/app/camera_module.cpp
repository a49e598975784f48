// The camera module: built as a library of its own and loaded at run time.
#include "app/camera_module.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QImageWriter>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoWidget>

#if defined(_WIN32)
// C linkage keeps the function names unmangled, so that they match the strings the program passes
// to resolve(). A renamed function needs its constant in camera_module.h changed too.
#define CORVANE_CAMERA_EXPORT extern "C" __declspec(dllexport)
#else
#define CORVANE_CAMERA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace corvane {

namespace {

// The first camera that reports itself as back-facing wins. A device without one gets the system's
// default, which is a null device when there is no camera.
QCameraDevice rearCamera()
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice &camera : cameras)
        if (camera.position() == QCameraDevice::BackFace)
            return camera;
    return QMediaDevices::defaultVideoInput();
}

// A failed write gives an empty array even if some bytes were already written, so a broken JPEG is
// not passed on.
QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    return writer.write(image) ? bytes : QByteArray();
}

class MediaCameraFeed : public QObject, public CameraFeed {
public:
    // The session, camera and capture belong to this feed, but the preview belongs to the parent
    // widget and so outlives a feed that is deleted first. Each connection holds its own copy of a
    // callback.
    MediaCameraFeed(QWidget *parent, CameraEvents events)
        : QObject(parent), m_session(new QMediaCaptureSession(this)), m_camera(new QCamera(rearCamera(), this)),
          m_capture(new QImageCapture(this)), m_preview(new QVideoWidget(parent))
    {
        m_session->setCamera(m_camera);
        m_session->setImageCapture(m_capture);
        m_session->setVideoOutput(m_preview);
        connect(m_capture, &QImageCapture::readyForCaptureChanged, this,
                [ready = events.readyChanged](bool now) { ready(now); });
        connect(m_capture, &QImageCapture::imageCaptured, this,
                [taken = events.taken](int, const QImage &image) { taken(jpegOf(image)); });
        connect(m_camera, &QCamera::errorOccurred, this, [failed = events.failed](QCamera::Error error) {
            if (error != QCamera::NoError)
                failed();
        });
        connect(m_capture, &QImageCapture::errorOccurred, this,
                [failed = events.failed](int, QImageCapture::Error error) {
                    if (error != QImageCapture::NoError)
                        failed();
                });
        // Started after the connections are made, so that an early readiness change or error is
        // not missed.
        m_camera->start();
    }
    // Runs before QObject deletes the children, so the camera and its session still exist when it
    // stops.
    ~MediaCameraFeed() override { m_camera->stop(); }

    QWidget *preview() const override { return m_preview; }
    // Returns before the still exists; the picture arrives later through imageCaptured, or a
    // failure through errorOccurred.
    void shoot() override { m_capture->capture(); }

private:
    QMediaCaptureSession *m_session;
    QCamera *m_camera;
    QImageCapture *m_capture;
    QVideoWidget *m_preview;
};

} // namespace

} // namespace corvane

CORVANE_CAMERA_EXPORT bool corvaneCameraAvailable()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

CORVANE_CAMERA_EXPORT corvane::CameraFeed *corvaneOpenCamera(QWidget *parent, const corvane::CameraEvents *events)
{
    // The parent owns the feed, though a caller may delete it sooner through CameraFeed's virtual
    // destructor. The callbacks are copied here, and events is not kept.
    return new corvane::MediaCameraFeed(parent, *events);
}
