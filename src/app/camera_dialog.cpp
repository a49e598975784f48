/*
 * Finds and loads the camera module, then runs a dialog that takes one still with it. The module
 * is a library whose two entry points are looked up by name; the dialog opens a feed through one
 * of them and passes it callbacks. Ready reports switch the shutter button, while a still, a
 * failure or a dismissal all end in answer(), which lets the first of them through to the caller
 * and drops the rest.
 */
#include "app/camera_dialog.h"

#include "views/kit/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

std::optional<CameraModule> loadCameraModule(const QStringList &folders)
{
    for (const QString &folder : folders) {
        // Only by its whole path: never a library of that name found elsewhere.
        QLibrary library(QDir(folder).filePath(QStringLiteral("corvane-camera")));
        if (!library.load())
            continue;
        CameraModule module{reinterpret_cast<CameraAvailableFunction>(library.resolve(kCameraAvailableSymbol)),
                            reinterpret_cast<OpenCameraFunction>(library.resolve(kOpenCameraSymbol))};
        // Both entry points must resolve. A library with just one of them is unloaded and the
        // search goes on to the next folder.
        if (module.available && module.open)
            return module; // stays loaded for the rest of the run
        library.unload();
    }
    return std::nullopt;
}

QStringList cameraModuleFolders()
{
    const QString here = QCoreApplication::applicationDirPath();
    // QDir::filePath joins a relative module folder to the program's own and leaves an absolute
    // one as it is.
    return {here, QDir(here).filePath(QStringLiteral(CORVANE_MODULE_DIR))};
}

const CameraModule *cameraModule()
{
    // Initialised once, so a failed search is kept as well: a module put in place later is not
    // found until the next run.
    static const std::optional<CameraModule> module = loadCameraModule(cameraModuleFolders());
    return module ? &*module : nullptr;
}

CameraDialog::CameraDialog(QWidget *opener, const CameraModule &module, std::function<void(ui::CameraShot)> done)
    : ModalDialog(opener, QStringLiteral("拍攝照片"), true), m_done(std::move(done))
{
    setObjectName(QStringLiteral("cameraDialog"));
    addCancelButton();
    // Created before the feed is opened, because the callbacks below use the button and may run as
    // soon as the feed exists.
    m_shutter = addFooterButton(QStringLiteral("拍照"), ui::ButtonVariant::Primary, "shutter");
    m_shutter->setAccessibleName(QStringLiteral("拍下照片"));
    m_shutter->setEnabled(false);

    // The feed is this dialog's child: whatever it reports arrives while the dialog is.
    const QPointer<CameraDialog> self(this);
    // A local passed by pointer: it ends with this constructor, so a feed must copy the callbacks
    // it wants to call later.
    const CameraEvents events{
        [self](bool ready) {
            if (self)
                self->m_shutter->setEnabled(ready);
        },
        [self](QByteArray jpeg) {
            if (self)
                self->answer(jpeg.isEmpty() ? ui::CameraShot{ui::CameraShot::Outcome::NoCamera, {}}
                                            : ui::CameraShot{ui::CameraShot::Outcome::Taken, std::move(jpeg)});
        },
        // A camera that fails (in use by another program, no permission) hands over to
        // the picture chooser.
        [self] {
            if (self)
                self->answer({ui::CameraShot::Outcome::NoCamera, {}});
        },
    };
    CameraFeed *feed = module.open(this, &events);
    m_feed = feed;
    QWidget *preview = feed->preview();
    preview->setObjectName(QStringLiteral("cameraPreview"));
    preview->setAccessibleName(QStringLiteral("相機畫面"));
    ui::setEmMinimumHeight(preview, 18);
    body()->addWidget(preview, 1);
    connect(m_shutter, &QPushButton::clicked, this, [this, feed] {
        // Blocks a second click while the still is being made; a later ready report can enable the
        // button again.
        m_shutter->setEnabled(false);
        feed->shoot();
    });
    connect(this, &ModalDialog::dismissed, this, [this] { answer({ui::CameraShot::Outcome::Cancelled, {}}); });
}

CameraDialog::~CameraDialog()
{
    // Runs before the base class destructors, which delete the child widgets still left.
    delete m_feed;
}

void CameraDialog::answer(ui::CameraShot shot)
{
    if (!m_done)
        return;
    // The callback is taken out and the member cleared before dismiss(), so a dismissed signal
    // sent from there finds nothing to answer and cannot add a Cancelled. The caller runs last,
    // from the local copy, when the dialog no longer needs its own members.
    const auto done = std::move(m_done);
    m_done = nullptr;
    dismiss();
    done(std::move(shot));
}

} // namespace corvane
