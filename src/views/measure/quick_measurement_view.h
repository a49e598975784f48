#pragma once

#include "model/measurement.h"
#include "views/attachments/picked_files.h"
#include "views/shell/page.h"

#include <QPointer>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace corvane {
struct CaseEntry;
}

namespace corvane::ui {

class Button;
class LabeledField;
class QuickCaseForm;
class SelectInput;
class StatusLine;
class TextArea;
class TextInput;

// "快速丈量": standing at the window with a tape measure, type one window's sizes and
// curtain details, take photos, save, and go on with the next window while the list of
// windows measured so far grows below. Every save writes the case at once.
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
    const CaseEntry *chosenEntry() const;
    void rebuildCaseChoice();
    void refresh();
    void rebuildList();
    void rebuildPending();
    void setUnit(SizeUnit unit);
    MeasurementForm form() const;
    void resetForm();
    void endEditing();
    void setBusy(bool busy);
    void addPending(std::vector<PickedFile> files);
    const WindowItem *editedWindow() const;

    QString m_chosen;
    std::optional<std::string> m_editing; // the window being changed
    std::vector<PickedFile> m_pending;
    bool m_busy = false;
    SizeUnit m_unit = SizeUnit::Cm;

    SelectInput *m_case;
    StatusLine *m_status;
    QWidget *m_newCase;
    QuickCaseForm *m_caseForm = nullptr;
    QWidget *m_formFrame;
    QLabel *m_caption;
    TextInput *m_room;
    TextInput *m_name;
    SelectInput *m_unitChoice;
    TextInput *m_width;
    TextInput *m_height;
    TextInput *m_quantity;
    SelectInput *m_curtainType;
    SelectInput *m_windowType;
    SelectInput *m_install;
    SelectInput *m_operation;
    QCheckBox *m_floor;
    QCheckBox *m_box;
    QCheckBox *m_interference;
    QCheckBox *m_motor;
    QWidget *m_boxSizes;
    LabeledField *m_boxWidthField;
    LabeledField *m_boxDepthField;
    TextInput *m_boxWidth;
    TextInput *m_boxDepth;
    TextArea *m_note;
    Button *m_camera;
    Button *m_album;
    QLabel *m_existingPhotos;
    QWidget *m_pendingList;
    QVBoxLayout *m_pendingRows;
    Button *m_save;
    Button *m_cancelEdit;
    QWidget *m_listSection;
    QLabel *m_summary;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
};

} // namespace corvane::ui
