#pragma once

#include "platform/signing_client.h"
#include "views/kit/services.h"

#include <QPrinter>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>

namespace corvane::test {

// The platform services with answers prepared by the test. A question nobody prepared
// an answer for fails the test (and is answered "cancel"); so does an answer left
// unused when the services go away.
class PreparedServices final : public ui::Services {
public:
    ~PreparedServices() override
    {
        const auto unused = [](const char *kind, size_t n) {
            if (n)
                ADD_FAILURE() << n << " prepared " << kind << " answer(s) left unused";
        };
        unused("yes/no", m_yesNo.size());
        unused("folder", m_folders.size());
        unused("open-file", m_files.size());
        unused("open-files", m_fileLists.size());
        unused("save-file", m_saveFiles.size());
        unused("printer", m_printers.size());
        unused("camera", m_shots.size());
        unused("update check", m_updateChecks.size());
        unused("open-path", m_opens.size());
    }

    void answerYesNo(bool yes) { m_yesNo.push_back(yes); }
    void answerFolder(std::optional<QString> folder) { m_folders.push_back(std::move(folder)); }
    void answerFile(std::optional<QString> file) { m_files.push_back(std::move(file)); }
    void answerFiles(QStringList files) { m_fileLists.push_back(std::move(files)); }
    void answerSaveFile(std::optional<QString> file) { m_saveFiles.push_back(std::move(file)); }
    // To print; with a path the "printer" writes that PDF file, as the dialog's PDF choice does.
    void answerPrinter(bool print, const QString &pdf = {}) { m_printers.push_back({print, pdf}); }
    void answerCamera(ui::CameraShot shot) { m_shots.push_back(std::move(shot)); }
    // Whether the next openPath finds a program; unprepared, openSucceeds answers.
    void answerOpen(bool opens) { m_opens.push_back(opens); }

    // What the program asked for, in order.
    QStringList questions;        // askYesNo texts
    QStringList copyableTexts;    // showCopyableText: text, then the line
    QStringList fileTitles;       // titles of the choosers shown
    QStringList fileFilters;      // the open choosers' filters
    QStringList suggestedNames;   // names proposed by save choosers
    QString clipboard;
    QStringList openedPaths;
    QList<QUrl> openedUrls;
    bool openSucceeds = true;

    bool askYesNo(QWidget *, const QString &text) override
    {
        questions << text;
        return take(m_yesNo, false, "yes/no", text);
    }
    void showCopyableText(QWidget *, const QString &text, const QString &line) override
    {
        copyableTexts << text << line;
    }
    std::optional<QString> chooseDataFolder(QWidget *) override
    {
        return take(m_folders, std::optional<QString>(), "folder", QString());
    }
    std::optional<QString> chooseOpenFile(QWidget *, const QString &title, const QString &,
                                          ui::StartFolder) override
    {
        fileTitles << title;
        return take(m_files, std::optional<QString>(), "open-file", title);
    }
    QStringList chooseOpenFiles(QWidget *, const QString &title, const QString &filter, ui::StartFolder) override
    {
        fileTitles << title;
        fileFilters << filter;
        return take(m_fileLists, QStringList(), "open-files", title);
    }
    std::optional<QString> chooseSaveFile(QWidget *, const QString &title, const QString &suggestedName,
                                          const QString &) override
    {
        fileTitles << title;
        suggestedNames << suggestedName;
        return take(m_saveFiles, std::optional<QString>(), "save-file", title);
    }
    void setClipboardText(const QString &text) override { clipboard = text; }
    bool openPath(const QString &absolutePath) override
    {
        openedPaths << absolutePath;
        if (!m_opens.empty()) {
            const bool opens = m_opens.front();
            m_opens.pop_front();
            return opens;
        }
        return openSucceeds;
    }
    bool openUrl(const QUrl &url) override
    {
        openedUrls << url;
        return openSucceeds;
    }
    bool choosePrinter(QWidget *, QPrinter *printer) override
    {
        const auto [print, pdf] = take(m_printers, std::pair<bool, QString>{false, {}}, "printer", QString());
        if (print && !pdf.isEmpty()) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
        }
        return print;
    }
    void takePhoto(QWidget *, std::function<void(ui::CameraShot)> done) override
    {
        done(take(m_shots, ui::CameraShot{ui::CameraShot::Outcome::Cancelled, {}}, "camera", QString()));
    }

    // The signing service is the real client: tests run a server of their own on
    // loopback. Every call is counted.
    void callSigningService(const SigningConfig &config, const QString &path, const QByteArray &method,
                            const std::optional<QByteArray> &body, std::function<void(SigningReply)> done) override
    {
        ++signingCalls;
        signing.call(config, path, method, body, std::move(done));
    }
    SigningClient signing;
    int signingCalls = 0;

    // The update check answers what was prepared, later; unprepared, "nothing newer".
    void answerUpdateCheck(ui::UpdateCheckReply reply) { m_updateChecks.push_back(std::move(reply)); }
    void checkForUpdate(std::function<void(ui::UpdateCheckReply)> done) override
    {
        ++updateChecks;
        ui::UpdateCheckReply reply;
        if (!m_updateChecks.empty()) {
            reply = m_updateChecks.front();
            m_updateChecks.pop_front();
        }
        QTimer::singleShot(0, [done, reply] { done(reply); });
    }
    // The test plays the download: it sends events and ends it through these.
    void installUpdate(const ui::AvailableUpdate &update, std::function<void(const UpdateEvent &)> events,
                       std::function<void(std::optional<QString>)> done) override
    {
        installedVersions << update.version;
        installEvents = std::move(events);
        installDone = std::move(done);
    }
    bool restartProgram() override
    {
        ++restarts;
        return restartSucceeds;
    }
    bool restartSucceeds = true;
    int updateChecks = 0;
    QStringList installedVersions;
    std::function<void(const UpdateEvent &)> installEvents;
    std::function<void(std::optional<QString>)> installDone;
    int restarts = 0;

private:
    template <typename T> static T take(std::deque<T> &answers, T cancel, const char *kind, const QString &about)
    {
        if (answers.empty()) {
            ADD_FAILURE() << "no prepared " << kind << " answer for: " << about.toStdString();
            return cancel;
        }
        const T answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<bool> m_yesNo;
    std::deque<std::optional<QString>> m_folders;
    std::deque<std::optional<QString>> m_files;
    std::deque<QStringList> m_fileLists;
    std::deque<std::optional<QString>> m_saveFiles;
    std::deque<std::pair<bool, QString>> m_printers;
    std::deque<ui::CameraShot> m_shots;
    std::deque<ui::UpdateCheckReply> m_updateChecks;
    std::deque<bool> m_opens;
};

} // namespace corvane::test
