#pragma once

#include "views/shell/services.h"

namespace corvane {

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
};

} // namespace corvane
