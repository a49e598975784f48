#pragma once

#include "model/signing.h"
#include "model/update.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPrinter;
class QUrl;
class QWidget;

namespace corvane::ui {

// Where a file chooser starts.
enum class StartFolder { Documents, Pictures };

// A still from the computer's camera. NotInBuild: this build of the program has no camera.
struct CameraShot {
    enum class Outcome { Taken, Cancelled, NoCamera, NotInBuild };
    Outcome outcome = Outcome::NoCamera;
    QByteArray jpeg;
};

// A newer version of the program, as the update check found it.
struct AvailableUpdate {
    QString version;
    // Empty when this copy can update itself; else why not (e.g. a system package).
    QString notInstallable;
};

struct UpdateCheckReply {
    std::optional<AvailableUpdate> update; // none: nothing newer
    bool failed = false;
    QString message; // the failure's, when it has one
};

// What the screens ask of the computer: questions, file choosers, the clipboard,
// opening files with their programs, printing and the signing service. The composition root hands the real
// ones to every screen; tests hand prepared answers.
class Services {
public:
    virtual ~Services() = default;

    // A modal question with "確定" and "取消"; true only for 確定.
    virtual bool askYesNo(QWidget *parent, const QString &text) = 0;
    // A message with a read-only, selectable line (a link to copy) and a close button.
    virtual void showCopyableText(QWidget *parent, const QString &text, const QString &line) = 0;

    // The data folder: the native folder dialog, or on a phone its own Documents folder.
    virtual std::optional<QString> chooseDataFolder(QWidget *parent) = 0;
    // `filter` as QFileDialog takes it, e.g. "PNG 圖片 (*.png)".
    virtual std::optional<QString> chooseOpenFile(QWidget *parent, const QString &title, const QString &filter,
                                                  StartFolder start = StartFolder::Documents) = 0;
    virtual QStringList chooseOpenFiles(QWidget *parent, const QString &title, const QString &filter,
                                        StartFolder start = StartFolder::Documents) = 0;
    // Proposes `suggestedName`; gives the chosen path or nothing when cancelled.
    virtual std::optional<QString> chooseSaveFile(QWidget *parent, const QString &title,
                                                  const QString &suggestedName, const QString &filter) = 0;

    virtual void setClipboardText(const QString &text) = 0;
    // Opens a file with the system's program for it; false when nothing could open it.
    virtual bool openPath(const QString &absolutePath) = 0;
    virtual bool openUrl(const QUrl &url) = 0;
    // The system's print dialog for `printer`; true when the user chose to print.
    virtual bool choosePrinter(QWidget *parent, QPrinter *printer) = 0;
    // The camera's picture with a shutter button, in a dialog of `parent`'s window;
    // `done` gets the still or a cancel. A computer without a usable camera answers
    // NoCamera at once, and the caller offers the picture chooser instead.
    virtual void takePhoto(QWidget *parent, std::function<void(CameraShot)> done) = 0;

    // One request to the online signing service (the only use of the network besides
    // the update check). `done` is called later on this thread with the service's
    // answer or the failure's message; never at once.
    virtual void callSigningService(const SigningConfig &config, const QString &path, const QByteArray &method,
                                    const std::optional<QByteArray> &body, std::function<void(SigningReply)> done) = 0;

    // The release feed: whether a newer version is published. `done` is called later on
    // this thread, never at once.
    virtual void checkForUpdate(std::function<void(UpdateCheckReply)> done) = 0;
    // Downloads, checks and installs the update last found; `events` hears the download,
    // `done` gets nothing on success or the failure's message (possibly empty).
    virtual void installUpdate(const AvailableUpdate &update, std::function<void(const UpdateEvent &)> events,
                               std::function<void(std::optional<QString>)> done) = 0;
    // Starts the installed version with this run's arguments and ends this one; false
    // when it could not be started (this run goes on).
    virtual bool restartProgram() = 0;
};

} // namespace corvane::ui
