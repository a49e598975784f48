#pragma once

#include "model/measurement.h"
#include "model/records.h"
#include "views/attachments/picked_files.h"

#include <QFrame>

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace corvane::ui {

class Button;
class LabeledField;
class SelectInput;
class TextArea;
class TextInput;

// The card of quick measurement where one window is typed: room and name, sizes in the
// chosen unit, the curtain's details, a note, and the photos waiting to be saved with it.
class WindowForm : public QFrame {
    Q_OBJECT
public:
    explicit WindowForm(QWidget *parent = nullptr);

    // What the card shows around the fields.
    struct Shown {
        QString caption;
        const WindowItem *edited = nullptr; // the window being changed, if any
        bool busy = false;                  // a save is under way: nothing can change
    };
    void show(const Shown &shown);

    MeasurementForm form() const;
    // Empties the fields of one window; room, unit, install method, curtain type and
    // operation stay for the next one.
    void reset();
    // Shows a stored window's values for changing them.
    void fill(const WindowItem &window);
    SizeUnit unit() const { return m_unit; }
    void setRoom(const QString &room);

    const std::vector<PickedFile> &pending() const { return m_pending; }
    void addPending(std::vector<PickedFile> files);
    void clearPending();

    QLineEdit *roomField() const;
    QLineEdit *widthField() const;

signals:
    void saveRequested();
    void cancelRequested();
    void cameraRequested();
    void albumRequested();
    // A size, the unit or the box changed what the card or its caption shows.
    void changed();

private:
    void buildNames(QVBoxLayout *form);
    void buildSizes(QVBoxLayout *form);
    void buildSpec(QVBoxLayout *form);
    void buildPhotosAndSave(QVBoxLayout *form);
    void setUnit(SizeUnit unit);
    void rebuildPending();

    SizeUnit m_unit = SizeUnit::Cm;
    std::vector<PickedFile> m_pending;
    bool m_busy = false;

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
};

// "1.5", "180": a number as the screens write it.
QString measureNumber(double value);

} // namespace corvane::ui
