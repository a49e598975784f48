#pragma once

#include "views/shell/modal_dialog.h"
#include "views/shell/page.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace corvane {
struct ConflictFile;
}

namespace corvane::ui {

// Both versions of a file side by side; keeping one sets the other aside as a hidden
// backup.
class ConflictDialog : public ModalDialog {
    Q_OBJECT
public:
    ConflictDialog(AppStore *store, const ConflictFile &conflict, QWidget *opener);
};

// What is wrong with the open folder, above every screen: case files that cannot be
// read (the other cases work as usual) and conflict copies a cloud drive left.
class FolderBanner : public QWidget {
    Q_OBJECT
public:
    FolderBanner(const PageContext &context, QWidget *parent = nullptr);

private:
    void rebuild();

    PageContext m_context;
    QVBoxLayout *m_layout;
    QPointer<ConflictDialog> m_dialog;
};

} // namespace corvane::ui
