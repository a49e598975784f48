/*
 * Lets a customer sign a quote in person: a pad collects strokes in an image, and a dialog around
 * it gathers the signer's name and the ticked acknowledgements. Mouse, pen and touch input all run
 * through begin(), extend() and end(), which draw line segments into the pad's surface. The pad
 * reports a change only when it turns from empty to drawn or back, and the dialog answers that,
 * like an edit of its other inputs, by working out again which buttons are enabled. Confirming
 * emits the name and the PNG; recording them is left to the receiver.
 */
#include "views/quotes/signature_dialog.h"

#include "model/quotes.h"
#include "model/utf8.h"
#include "views/kit/theme.h"

#include <QBuffer>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QtGui/qtguiglobal.h>
#if QT_CONFIG(tabletevent)
#include <QTabletEvent>
#endif
#include <QTouchEvent>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

const QColor kInk(0x11, 0x18, 0x27);
// In logical pixels, since painting on the surface is scaled by its ratio: 2.5 becomes 5 device
// pixels at a ratio of 2.
constexpr double kPenWidth = 2.5;

} // namespace

SignaturePad::SignaturePad(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signaturePad"));
    setAccessibleName(QStringLiteral("簽名區"));
    setCursor(Qt::CrossCursor);
    // Touches draw: no scrolling or zooming over the pad.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_TabletTracking, false);
    setEmFixedHeight(this, 14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SignaturePad::resizeEvent(QResizeEvent *)
{
    // A surface at the screen's density, so strokes stay sharp; what is drawn stays.
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    // The image is sized in device pixels, while setDevicePixelRatio() lets painters use widget
    // coordinates on it: a pad of 400 × 200 at a ratio of 1.5 gets 600 × 300 pixels.
    QImage surface(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    surface.setDevicePixelRatio(ratio);
    surface.fill(Qt::transparent);
    if (!m_surface.isNull()) {
        QPainter p(&surface);
        // The old image keeps its own ratio, so it lands at the same logical place and size,
        // measured from the top left corner, even when the new density differs.
        p.drawImage(QPointF(0, 0), m_surface);
    }
    m_surface = surface;
}

void SignaturePad::clear()
{
    m_surface.fill(Qt::transparent);
    m_stroking = false;
    const bool was = m_drawn;
    m_drawn = false;
    update();
    // Sent last and only on a real change: a listener that reads drawn() already sees false, and
    // clearing an empty pad sends nothing.
    if (was)
        emit drawnChanged(false);
}

QByteArray SignaturePad::png() const
{
    // The surface is null until the first resize event. After that an untouched or cleared pad
    // still gives a PNG, wholly transparent, so ask drawn() whether there is a signature.
    if (m_surface.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_surface.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// Notes only where the stroke starts. A press without a move puts no ink down, so the pad still
// counts as not drawn.
void SignaturePad::begin(const QPointF &at)
{
    m_stroking = true;
    m_last = at;
}

void SignaturePad::extend(const QPointF &to)
{
    if (!m_stroking)
        return;
    // toPoint() rounds: on a pad 300 wide, x = 299.4 is inside and 299.5 is outside. The segment
    // to the outside point is not drawn, and coming back with the button still down draws nothing
    // until a new press.
    if (!rect().contains(to.toPoint())) { // leaving the pad ends the stroke
        end();
        return;
    }
    QPainter p(&m_surface);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(m_last, to);
    p.end();
    // The end of this segment is the start of the next, so a stroke is a chain of short lines
    // whose round caps cover the joints.
    m_last = to;
    update();
    // Set before the signal because the dialog's refresh() reads drawn() while handling it; later
    // segments send nothing.
    if (!m_drawn) {
        m_drawn = true;
        emit drawnChanged(true);
    }
}

void SignaturePad::end()
{
    m_stroking = false;
}

void SignaturePad::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        begin(event->position());
}

void SignaturePad::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        extend(event->position());
}

void SignaturePad::mouseReleaseEvent(QMouseEvent *)
{
    end();
}

bool SignaturePad::event(QEvent *event)
{
    switch (event->type()) {
#if QT_CONFIG(tabletevent) // a Qt built without pen input (no wintab) has no tablet events
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
        // A pen: handled here, so no mouse event is made from it.
        auto *tablet = static_cast<QTabletEvent *>(event);
        if (event->type() == QEvent::TabletPress)
            begin(tablet->position());
        else if (event->type() == QEvent::TabletMove && tablet->buttons())
            extend(tablet->position());
        else if (event->type() == QEvent::TabletRelease)
            end();
        event->accept();
        return true;
    }
#endif
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        // One finger draws; the first touch point is the pen.
        auto *touch = static_cast<QTouchEvent *>(event);
        if (event->type() == QEvent::TouchCancel || touch->points().isEmpty()) {
            end();
        } else {
            // When the first finger lifts while another stays down, it arrives as Released in a
            // TouchUpdate and the stroke ends there. The other finger then draws nothing, since
            // extend() needs a begin() before it.
            const QEventPoint &point = touch->points().first();
            if (event->type() == QEvent::TouchBegin)
                begin(point.position());
            else if (point.state() == QEventPoint::Released)
                end();
            else
                extend(point.position());
        }
        // Accepting TouchBegin keeps the following updates coming here and stops Qt from making
        // mouse events that would draw the same stroke again.
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

void SignaturePad::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half of the 3 wide pen, so the border's outer half is not cut off at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setBrush(Qt::white);
    p.setPen(QPen(color(Color::Border), 3, Qt::DashLine));
    p.drawRoundedRect(box, em(radius::card), em(radius::card));
    // Like the box and the border, the prompt is painted on the widget and not into m_surface, so
    // png() carries none of them.
    if (!m_drawn) {
        p.setPen(color(Color::Faint));
        p.setFont(scaledFont(font(), 1.5));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("請客戶在此簽名"));
    }
    p.drawImage(QPointF(0, 0), m_surface);
}

InPersonSignatureDialog::InPersonSignatureDialog(const Quote &quote, QWidget *opener)
    : ModalDialog(opener, QStringLiteral("%1 當面簽名").arg(qs(quote.number)), true), m_quoteId(quote.id)
{
    setObjectName(QStringLiteral("signatureDialog"));
    QWidget *content = body()->parentWidget();

    auto *summary = new QFrame(content);
    summary->setObjectName(QStringLiteral("signatureSummary"));
    summary->setProperty("role", "group");
    auto *summaryLayout = new QVBoxLayout(summary);
    setEmMargins(summaryLayout, 0.75);
    setEmSpacing(summaryLayout, 0.25);
    auto *title = makeLabel(qs(quote.title), "strong", summary);
    title->setWordWrap(true);
    summaryLayout->addWidget(title);
    auto *facts = makeLabel(QString(), "small", summary);
    facts->setObjectName(QStringLiteral("signatureFacts"));
    facts->setTextFormat(Qt::RichText);
    // The label is read as HTML, so the money and date texts are escaped before they go in; a
    // quote without a date shows a dash.
    facts->setText(QStringLiteral("含稅總額 <b>%1</b>｜%2 項｜有效期限 %3")
                       .arg(formatMoney(quote.total).toHtmlEscaped())
                       .arg(quote.items.size())
                       .arg(quote.validUntil ? qs(*quote.validUntil).toHtmlEscaped() : QStringLiteral("—")));
    summaryLayout->addWidget(facts);
    body()->addWidget(summary);

    m_name = new TextInput(content);
    m_name->setObjectName(QStringLiteral("signerName"));
    m_name->setPlaceholderText(QStringLiteral("請客戶填寫本名"));
    connect(m_name, &QLineEdit::textChanged, this, &InPersonSignatureDialog::refresh);
    body()->addWidget(new LabeledField(QStringLiteral("簽署人姓名"), m_name, {}, content));

    for (const std::string &sentence : quoteAcknowledgements()) {
        auto *box = new QCheckBox(qs(sentence), content);
        box->setObjectName(QStringLiteral("acknowledgement"));
        connect(box, &QCheckBox::toggled, this, &InPersonSignatureDialog::refresh);
        body()->addWidget(box);
        // canConfirm() goes through this list, so a box missing from it would not be required.
        m_terms << box;
    }

    m_pad = new SignaturePad(content);
    connect(m_pad, &SignaturePad::drawnChanged, this, &InPersonSignatureDialog::refresh);
    body()->addWidget(m_pad);
    // "清除重簽" at the pad's bottom right.
    m_clear = new Button(QStringLiteral("清除重簽"), ButtonVariant::Ghost, m_pad);
    m_clear->setObjectName(QStringLiteral("clearSignature"));
    m_clear->setProperty("compact", true);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_pad->clear();
        // The button is disabled now; the keyboard goes back to the name, not to the ✕.
        m_name->setFocus(Qt::OtherFocusReason);
    });
    // The button is a child of the pad: it lies over the drawing area but is not part of the
    // picture.
    auto *padLayout = new QVBoxLayout(m_pad);
    setEmMargins(padLayout, 0.5);
    padLayout->addStretch(1);
    padLayout->addWidget(m_clear, 0, Qt::AlignRight);

    auto *note = makeLabel(QStringLiteral("簽署後報價鎖定為「已簽認」，簽名圖與時間存進案件資料夾的 attachments/。"), "hint",
                           content);
    note->setWordWrap(true);
    body()->addWidget(note);

    addCancelButton();
    m_confirm = addFooterButton(QStringLiteral("確認簽署"), ButtonVariant::Primary, "confirmSignature");
    // Emitting neither closes the dialog nor sets m_confirming; both are up to the receiver. The
    // name is trimmed here just as canConfirm() tests it.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (canConfirm())
            emit confirmed(m_name->text().trimmed(), m_pad->png());
    });
    // The first call waits until m_clear and m_confirm exist, because refresh() uses both. The
    // inputs are connected earlier, so giving one of them a starting value up there would call it
    // too soon.
    refresh();
}

// A name made of spaces alone counts as missing. With the pad drawn and a name given, a single
// unticked box is enough to make this false.
bool InPersonSignatureDialog::canConfirm() const
{
    return !m_confirming && m_pad->drawn() && !m_name->text().trimmed().isEmpty()
           && std::all_of(m_terms.begin(), m_terms.end(), [](const QCheckBox *b) { return b->isChecked(); });
}

// Name, ticks and strokes are left alone, so setConfirming(false) after a failed attempt makes the
// button usable again at once if they are still complete.
void InPersonSignatureDialog::setConfirming(bool confirming)
{
    m_confirming = confirming;
    refresh();
}

void InPersonSignatureDialog::refresh()
{
    m_clear->setEnabled(m_pad->drawn());
    m_confirm->setEnabled(canConfirm());
}

} // namespace corvane::ui
