/*
 * Asks the user for a folder, a file or a yes/no answer, and lets answers be queued beforehand so
 * that nothing is shown. Each kind of question has its own first-in, first-out queue, shared by
 * the whole process. A question looks in its queue first and turns to the platform only when that
 * is empty. Unused answers stay queued until clearPreparedAnswers().
 */
#include "host/dialogs.h"

#include "host/file_commands.h"
#include "storage/platform.h"

#include <QFileDialog>
#include <QMessageBox>

#include <deque>

namespace corvane::dialogs {

namespace {

// A prepared answer of a chooser: a path, or a cancelled dialog.
struct PathAnswer {
    bool cancelled;
    QString path;
};
std::deque<PathAnswer> g_folders;
std::deque<PathAnswer> g_files;
std::deque<bool> g_yesNo;

// Takes the next prepared answer; false when there is none and the real dialog must ask.
bool takePrepared(std::deque<PathAnswer> &answers, std::optional<QString> &out)
{
    if (answers.empty())
        return false;
    const PathAnswer answer = answers.front();
    answers.pop_front();
    // A true return with an empty `out` is a prepared cancel, so callers must test the return
    // value, not `out`.
    out = answer.cancelled ? std::nullopt : std::optional<QString>(answer.path);
    return true;
}

} // namespace

void answerNextFolder(std::optional<QString> folder)
{
    g_folders.push_back({!folder.has_value(), folder.value_or(QString())});
}

void answerNextFile(std::optional<QString> file)
{
    g_files.push_back({!file.has_value(), file.value_or(QString())});
}

std::optional<QString> chooseOpenFile(QWidget *parent, const QString &title, const QString &filter)
{
    if (std::optional<QString> prepared; takePrepared(g_files, prepared))
        return prepared;
    const QString file = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

void answerNextYesNo(bool yes)
{
    g_yesNo.push_back(yes);
}

void clearPreparedAnswers()
{
    g_folders.clear();
    g_files.clear();
    g_yesNo.clear();
}

std::optional<QString> chooseDataFolder(QWidget *parent)
{
    if (std::optional<QString> prepared; takePrepared(g_folders, prepared))
        return prepared;
    // Checked after the queue, so a prepared folder wins on such a device too.
    if (isAppleMobileDevice())
        return FileCommands().mobileDataRoot();
    const QString folder = QFileDialog::getExistingDirectory(
        parent, QStringLiteral("選擇案件資料存放位置"), QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    // On Windows "C:/Data" becomes "C:\Data"; prepared and mobile paths are returned as they are.
    return QDir::toNativeSeparators(folder);
}

bool askYesNo(QWidget *parent, const QString &text)
{
    if (!g_yesNo.empty()) {
        const bool answer = g_yesNo.front();
        g_yesNo.pop_front();
        return answer;
    }
    // No is the default button, so a stray Enter does not agree to anything.
    return QMessageBox::question(parent, QStringLiteral("案務簿"), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

} // namespace corvane::dialogs
