/*
 * Carries out the program's requests to the desktop: message boxes, file choosers, clipboard,
 * opening files and links, printing, photos, signing calls and updates. The dialogs for messages,
 * files and printers block until the user has answered, and a cancelled choice comes back as
 * nullopt, an empty list or false. Photos, signing and updates answer through callbacks instead.
 * The signing client and the updater are made on first use and then kept; checking, installing and
 * restarting share the one updater.
 */
#include "app/desktop_services.h"

#include "platform/signing_client.h"
#include "app/program_update.h"

#include "app/camera_dialog.h"
#include "platform/file_commands.h"
#include "store/app_store.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The user's documents or pictures, never the program's working folder.
QString startFolder(ui::StartFolder start)
{
    const auto location = start == ui::StartFolder::Pictures ? QStandardPaths::PicturesLocation
                                                             : QStandardPaths::DocumentsLocation;
    QString folder = QStandardPaths::writableLocation(location);
    // The system may name no such folder, or one that does not exist; the home folder then stands
    // in, so that a chooser has a real place to open.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return folder;
}

} // namespace

bool DesktopServices::askYesNo(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("案務簿"), text, QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QStringLiteral("確定"), QMessageBox::AcceptRole);
    QPushButton *no = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Enter, Escape and closing the box all mean no, so a yes takes a deliberate choice.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // With buttons of its own, the box's exec() result has no fixed meaning; the clicked button is
    // compared instead.
    return box.clickedButton() == yes;
}

void DesktopServices::showCopyableText(QWidget *parent, const QString &text, const QString &line)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("案務簿"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *message = new QLabel(text, &dialog);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto *row = new QHBoxLayout();
    auto *field = new QLineEdit(line, &dialog);
    field->setReadOnly(true);
    field->setAccessibleName(text);
    // Selected from the start, so the keyboard's copy shortcut works without the button. The field
    // is read-only but still allows selecting.
    field->selectAll();
    row->addWidget(field, 1);
    auto *copy = new QPushButton(QStringLiteral("複製"), &dialog);
    // Copies the whole line whatever is selected in the field, and leaves the dialog open.
    // Capturing this is sound because exec() below keeps the call running for as long as the
    // dialog exists.
    QObject::connect(copy, &QPushButton::clicked, &dialog, [this, line] { setClipboardText(line); });
    row->addWidget(copy);
    layout->addLayout(row);
    auto *close = new QPushButton(QStringLiteral("關閉"), &dialog);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    // At least 480 wide, so that a long line shows a good part of itself: a hint of 300 becomes
    // 480, one of 620 stays.
    dialog.resize(std::max(dialog.sizeHint().width(), 480), dialog.sizeHint().height());
    dialog.exec();
}

std::optional<QString> DesktopServices::chooseDataFolder(QWidget *parent)
{
    // No dialog here: the folder is a given one, and parent goes unused.
    if (AppStore::onAppleMobileDevice())
        return FileCommands().mobileDataRoot();
    const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("選擇案件資料存放位置"),
                                                             startFolder(ui::StartFolder::Documents),
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    // Qt gives forward slashes; on Windows "D:/Cases" becomes "D:\Cases". The file choosers below
    // return Qt's form unchanged.
    return QDir::toNativeSeparators(folder);
}

std::optional<QString> DesktopServices::chooseOpenFile(QWidget *parent, const QString &title, const QString &filter,
                                                       ui::StartFolder start)
{
    const QString file = QFileDialog::getOpenFileName(parent, title, startFolder(start), filter);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

QStringList DesktopServices::chooseOpenFiles(QWidget *parent, const QString &title, const QString &filter,
                                             ui::StartFolder start)
{
    // Cancelling gives an empty list, so there is no separate value for it.
    return QFileDialog::getOpenFileNames(parent, title, startFolder(start), filter);
}

std::optional<QString> DesktopServices::chooseSaveFile(QWidget *parent, const QString &title,
                                                       const QString &suggestedName, const QString &filter)
{
    // Folder and name together make the dialog open in the documents with the suggested name
    // filled in.
    const QString proposed = QDir(startFolder(ui::StartFolder::Documents)).filePath(suggestedName);
    const QString file = QFileDialog::getSaveFileName(parent, title, proposed, filter);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

void DesktopServices::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool DesktopServices::openPath(const QString &absolutePath)
{
    // fromLocalFile keeps characters such as # and % as part of the file name; parsed as a link,
    // "plan#2.pdf" would lose everything after "plan".
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
}

bool DesktopServices::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool DesktopServices::choosePrinter(QWidget *parent, QPrinter *printer)
{
    // The dialog writes the user's choices into the caller's printer, which is ready to print with
    // when this gives true.
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void DesktopServices::takePhoto(QWidget *parent, std::function<void(ui::CameraShot)> done)
{
#if !defined(CORVANE_CAMERA)
    (void)parent;
    // Runs before takePhoto returns, as does the NoCamera answer below, whereas the dialog answers
    // later. A caller must be ready for both.
    done({ui::CameraShot::Outcome::NotInBuild, {}});
#else
    // Asking for the cameras wakes the media system: only now, never at start-up. Without
    // the camera module the picture chooser is offered, as without a camera.
    const CameraModule *camera = cameraModule();
    // The null test comes first, since available() is a function inside the module.
    if (!camera || !camera->available()) {
        done({ui::CameraShot::Outcome::NoCamera, {}});
        return;
    }
    (new CameraDialog(parent, *camera, std::move(done)))->open();
#endif
}

DesktopServices::DesktopServices() = default;
// Defaulted here, after the includes, because destroying the owned signing client and updater
// needs their complete types.
DesktopServices::~DesktopServices() = default;

void DesktopServices::callSigningService(const SigningConfig &config, const QString &path, const QByteArray &method,
                                         const std::optional<QByteArray> &body, std::function<void(SigningReply)> done)
{
    // Kept as a member, not a local, so that it is still there for a reply arriving after this
    // function has returned.
    if (!m_signing)
        m_signing = std::make_unique<SigningClient>();
    m_signing->call(config, path, method, body, std::move(done));
}

void DesktopServices::checkForUpdate(std::function<void(ui::UpdateCheckReply)> done)
{
    // The setup is read once, when the updater is made; later checks and installs use that same
    // updater.
    if (!m_updater)
        m_updater = std::make_unique<ProgramUpdater>(programUpdateSetup());
    m_updater->check(std::move(done));
}

void DesktopServices::installUpdate(const ui::AvailableUpdate &update, std::function<void(const UpdateEvent &)> events,
                                    std::function<void(std::optional<QString>)> done)
{
    // Made here too, so installing does not depend on a check having run first in this object.
    if (!m_updater)
        m_updater = std::make_unique<ProgramUpdater>(programUpdateSetup());
    m_updater->install(update, std::move(events), std::move(done));
}

bool DesktopServices::restartProgram()
{
    // Without an earlier check or install there is no updater, and the answer is false with
    // nothing restarted.
    return m_updater && m_updater->restart(restartArguments());
}

} // namespace corvane
