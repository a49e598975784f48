#pragma once

#include <QStringList>

class QCoreApplication;
class QObject;
class QTranslator;

namespace corvane {

// Qt's own texts in Traditional Chinese from the first of `folders` that has them: the
// merged qt_zh_TW.qm a Windows deployment carries, else qtbase_zh_TW.qm as Linux
// installs it. Null when none has them.
QTranslator *loadQtTranslation(const QStringList &folders, QObject *parent);

// Qt's own texts (the text fields' context menu, the file and folder choosers) in
// Traditional Chinese, and the Taiwanese locale for the standard dialogs: beside the
// program first (a Windows install carries its own), then Qt's folder. Returns false
// when Qt's translation is not installed; the program then runs with Qt's English.
bool installTraditionalChinese(QCoreApplication &app);

} // namespace corvane
