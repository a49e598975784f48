/*
 * Gives the interface its real access to this computer: questions and file choosers, the
 * clipboard, opening paths and links, printing, the camera, the signing service and program
 * updates. Questions and choosers answer through their return value, while the camera, signing and
 * update calls take a callback for their result. Signing and updating each go through a helper
 * object held here.
 */
#pragma once

#include "views/kit/services.h"

#include <memory>

namespace corvane {

class SigningClient;
class ProgramUpdater;

// The real questions, choosers, clipboard, opener and print dialog of this computer.
class DesktopServices final : public ui::Services {
public:
    bool askYesNo(QWidget *parent, const QString &text) override;
    void showCopyableText(QWidget *parent, const QString &text, const QString &line) override;
    std::optional<QString> chooseDataFolder(QWidget *parent) override;
    std::optional<QString> chooseOpenFile(QWidget *parent, const QString &title, const QString &filter,
                                          ui::StartFolder start) override;
    QStringList chooseOpenFiles(QWidget *parent, const QString &title, const QString &filter,
                                ui::StartFolder start) override;
    std::optional<QString> chooseSaveFile(QWidget *parent, const QString &title, const QString &suggestedName,
                                          const QString &filter) override;
    void setClipboardText(const QString &text) override;
    bool openPath(const QString &absolutePath) override;
    bool openUrl(const QUrl &url) override;
    bool choosePrinter(QWidget *parent, QPrinter *printer) override;
    void takePhoto(QWidget *parent, std::function<void(ui::CameraShot)> done) override;
    void callSigningService(const SigningConfig &config, const QString &path, const QByteArray &method,
                            const std::optional<QByteArray> &body, std::function<void(SigningReply)> done) override;
    void checkForUpdate(std::function<void(ui::UpdateCheckReply)> done) override;
    void installUpdate(const ui::AvailableUpdate &update, std::function<void(const UpdateEvent &)> events,
                       std::function<void(std::optional<QString>)> done) override;
    bool restartProgram() override;

    DesktopServices();
    // Has to be defined where both helper classes are complete: here they are just declared, and a
    // unique_ptr cannot delete an incomplete type.
    ~DesktopServices() override;

private:
    std::unique_ptr<SigningClient> m_signing; // made on first use: no network set-up at start
    // Remembers the offer of the last check, which its install compares with the version asked
    // for; a new object between the two calls would have no offer and refuse.
    std::unique_ptr<ProgramUpdater> m_updater; // likewise
};

} // namespace corvane
