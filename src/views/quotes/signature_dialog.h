#pragma once

#include "model/records.h"
#include "views/kit/modal_dialog.h"

#include <QImage>
#include <QPointF>

class QCheckBox;

namespace corvane::ui {

// The drawing pad a customer signs on with a finger, a pen or the mouse. It records only
// the strokes, at the screen's pixel density, on a transparent surface.
class SignaturePad : public QWidget {
    Q_OBJECT
public:
    explicit SignaturePad(QWidget *parent = nullptr);

    bool drawn() const { return m_drawn; }
    void clear();
    // The strokes as PNG (transparent background); empty when no picture can be made.
    QByteArray png() const;
    const QImage &surface() const { return m_surface; }

signals:
    void drawnChanged(bool drawn);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void begin(const QPointF &at);
    void extend(const QPointF &to);
    void end();

    QImage m_surface;
    bool m_stroking = false;
    QPointF m_last;
    bool m_drawn = false;
};

// The quote signed in person: the customer's name, the three acknowledgements and the
// signature on the pad. "確認簽署" hands the name and the picture over (confirmed); the
// one who opened it records the signature and closes it, or says why not and leaves it
// open.
class InPersonSignatureDialog : public ModalDialog {
    Q_OBJECT
public:
    InPersonSignatureDialog(const Quote &quote, QWidget *opener);

    const std::string &quoteId() const { return m_quoteId; }
    SignaturePad *pad() const { return m_pad; }
    // While confirming, "確認簽署" cannot be pressed again.
    void setConfirming(bool confirming);
    bool canConfirm() const;

signals:
    void confirmed(const QString &signerName, const QByteArray &png);

private:
    void refresh();

    std::string m_quoteId;
    TextInput *m_name;
    QList<QCheckBox *> m_terms;
    SignaturePad *m_pad;
    Button *m_clear;
    Button *m_confirm;
    bool m_confirming = false;
};

} // namespace corvane::ui
