#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace corvane::dialogs {

// The folder the data lives in: the native folder dialog titled
// "選擇案件資料存放位置", or on a phone its own Documents folder. None when cancelled.
std::optional<QString> chooseDataFolder(QWidget *parent);

// A modal yes/no box; true only for yes.
bool askYesNo(QWidget *parent, const QString &text);

// A file to open, or none when cancelled. `filter` as QFileDialog takes it.
std::optional<QString> chooseOpenFile(QWidget *parent, const QString &title, const QString &filter);

// Test seams: the next call of that kind returns this answer without showing anything.
void answerNextFolder(std::optional<QString> folder);
void answerNextYesNo(bool yes);
void answerNextFile(std::optional<QString> file);
void clearPreparedAnswers();

} // namespace corvane::dialogs
