#pragma once

class QCoreApplication;

namespace corvane {

// Qt's own texts (the text fields' context menu, the file and folder choosers) in
// Traditional Chinese, and the Taiwanese locale for the standard dialogs. Returns false
// when Qt's translation is not installed; the program then runs with Qt's English.
bool installTraditionalChinese(QCoreApplication &app);

} // namespace corvane
