#pragma once

#include "model/measurement.h"
#include "store/app_store.h"
#include "views/attachments/picked_files.h"
#include "views/kit/page.h"

#include <QPointer>

#include <optional>
#include <vector>


namespace corvane {
struct CaseEntry;
}

namespace corvane::ui {

class MeasuredList;
class QuickCaseForm;
class SelectInput;
class StatusLine;
class WindowForm;

// "快速丈量": standing at the window with a tape measure, type one window's sizes and
// curtain details, take photos, save, and go on with the next window while the list of
// windows measured so far grows below. Every save writes the case at once. The screen
// holds the case choice and what is being edited; the form of one window, the list and
// the save step are parts of their own.
class QuickMeasurementView : public Page {
    Q_OBJECT
public:
    // `caseId`: a case to measure from the start (the command line's --case).
    QuickMeasurementView(const PageContext &context, const QString &caseId = {}, QWidget *parent = nullptr);

    QWidget *initialFocus() const override;
    // "--dialog=new-case" chooses "＋ 現場開新案件".
    void start(const PageStart &start) override;
    bool settled() const override { return !m_busy; }

    // The case choice's value: empty, a case number, or kNewCase.
    static const QString kNewCase;
    void chooseCase(const QString &value);
    const QString &chosenCase() const { return m_chosen; }
    bool busy() const { return m_busy; }

    void save();
    void editWindow(const std::string &windowId);
    void cancelEditing();
    void deleteWindow(const std::string &windowId);
    void pickPhotos();
    void takePhoto();

signals:
    void busyChanged();

private:
    QWidget *buildColumn();
    const CaseEntry *chosenEntry() const;
    void rebuildCaseChoice();
    void refresh();
    void endEditing();
    void setBusy(bool busy);
    void addPending(std::vector<PickedFile> files);
    const WindowItem *editedWindow() const;

    QString m_chosen;
    // Which of two cases of one number was chosen: it is followed when it is renumbered.
    std::optional<AppStore::CaseMade> m_chosenMade;
    std::optional<std::string> m_editing; // the window being changed
    bool m_busy = false;

    SelectInput *m_case;
    StatusLine *m_status;
    QWidget *m_newCase;
    QuickCaseForm *m_caseForm = nullptr;
    WindowForm *m_form;
    MeasuredList *m_list;
};

} // namespace corvane::ui
