#pragma once

#include "views/kit/modal_dialog.h"
#include "views/kit/page.h"
#include "model/merge_labels.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace corvane {
struct ConflictFile;
}

namespace corvane::ui {

class WindowWatch;

class ConflictPanel;
class FittedScrollRegion;

// Both versions of a file side by side; keeping one sets the other aside as a hidden
// backup.
class ConflictDialog : public ModalDialog {
    Q_OBJECT
public:
    ConflictDialog(AppStore *store, const ConflictFile &conflict, QWidget *opener);

private:
    // A record file (a case, settings, customers, the order library): the differences
    // field by field. False for other files.
    bool showMerge(AppStore *store, const ConflictFile &conflict, const QByteArray &current, const QByteArray &copy);
    void showDifferences();
    void addWholeChoices(AppStore *store, const ConflictFile &conflict);

    MergedRecord m_kind = MergedRecord::Case;
    Json m_merged;
    std::vector<MergeConflict> m_differences;
    QByteArray m_current;
    ConflictPanel *m_panel = nullptr;
    QLabel *m_same = nullptr;
    QLabel *m_lead = nullptr;
};

// What is wrong with the open folder, above every screen: case files that cannot be
// read (the other cases work as usual) and conflict copies a cloud drive left. However
// many copies there are, they share one strip whose list opens on request, so the
// screen below keeps its room.
class FolderBanner : public QWidget {
    Q_OBJECT
public:
    FolderBanner(const PageContext &context, QWidget *parent = nullptr);

private:
    void rebuild();
    QWidget *makeConflictStrip(const std::vector<ConflictFile> &conflicts);
    // The open list takes what is left of a quarter of the window.
    void limitList();

    PageContext m_context;
    QVBoxLayout *m_layout;
    QPointer<ConflictDialog> m_dialog;
    QPointer<QWidget> m_strip;
    QPointer<FittedScrollRegion> m_list;
    WindowWatch *m_window;
    bool m_listOpen = false;
};

} // namespace corvane::ui
