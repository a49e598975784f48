#pragma once

#include "model/records.h"
#include "views/kit/modal_dialog.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;

namespace corvane {
struct IndustryTemplate;
}

namespace corvane::ui {

class TextInput;

// One window (or work item) with its sizes in centimetres. Works on its own copy: only
// "確定" hands the item back.
class ItemDialog : public ModalDialog {
    Q_OBJECT
public:
    ItemDialog(const WindowItem &item, const IndustryTemplate &industry, QWidget *opener);

    // The item as the fields have it now.
    WindowItem edited() const;

signals:
    void confirmed(const WindowItem &item);

protected:
    QWidget *initialFocus() const override;

private:
    // Two fields to a row, or one across both columns.
    void addField(QWidget *field, bool fullRow = false);
    TextInput *numberField(const char *name, const QString &text);
    // Why the field's text cannot be stored, empty when it can.
    QString refusalOf(const QLineEdit *field) const;
    // Shows the field's refusal; a width of two sizes fills 寬 and 高.
    void check(QLineEdit *field);
    // The first field whose text is refused, after checking them all.
    QLineEdit *checkAll();
    void buildNames(const IndustryTemplate &industry);
    void buildCurtainDetails();

    WindowItem m_item;
    bool m_curtain;
    QGridLayout *m_grid;
    int m_gridRow = 0;
    QLineEdit *m_room;
    QLineEdit *m_name;
    QComboBox *m_windowType = nullptr;
    QComboBox *m_curtainType = nullptr;
    QLineEdit *m_width;
    QLineEdit *m_height;
    QLineEdit *m_quantity;
    QComboBox *m_install = nullptr;
    QComboBox *m_operation = nullptr;
    QCheckBox *m_floor = nullptr;
    QCheckBox *m_box = nullptr;
    QCheckBox *m_interference = nullptr;
    QCheckBox *m_motor = nullptr;
    QWidget *m_boxSizes = nullptr;
    QLineEdit *m_boxWidth = nullptr;
    QLineEdit *m_boxDepth = nullptr;
    QPlainTextEdit *m_note;
};

// A size field's text for a stored number: empty for 0.
QString sizeFieldText(double value);
// What a size field stores: 0 when empty, else the size as the model reads it (throws
// AppError when it is none).
double sizeFromField(const QString &text);

} // namespace corvane::ui
