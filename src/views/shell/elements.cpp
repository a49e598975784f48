/*
 * Builds the small styled widgets and the drawing helpers that screens share. Variants, roles and
 * tones are stored as dynamic properties that a style sheet can select on, and a tone set on a
 * Badge goes through repolish so that the new look takes effect. makeLabel supplies the labels
 * inside LabeledField and EmptyState. paintBadge needs no widget: it draws straight onto a painter
 * with colours from toneColors.
 */
#include "views/shell/elements.h"

#include "views/shell/theme.h"

#include <QDateTime>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace corvane::ui {

// Qt does not re-evaluate property selectors when a dynamic property changes, so the old style is
// taken off and applied again before the repaint.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

Button::Button(const QString &text, ButtonVariant variant, QWidget *parent) : QPushButton(text, parent)
{
    // The order must match the enumerators of ButtonVariant, since the value is the index: Danger
    // is 2 and gives "danger".
    static const char *names[] = {"primary", "secondary", "danger", "ghost"};
    setProperty("variant", QString::fromLatin1(names[static_cast<int>(variant)]));
    setCursor(Qt::PointingHandCursor);
    // Taken once from the initial text. A button showing only a symbol needs its own name set
    // afterwards, as ModalDialog does.
    setAccessibleName(text);
}

TextInput::TextInput(QWidget *parent) : QLineEdit(parent)
{
}

TextArea::TextArea(QWidget *parent, double minimumLines) : QPlainTextEdit(parent)
{
    // Tab moves on to the next field instead of typing a tab character.
    setTabChangesFocus(true);
    // Counts 1.25 em for each line, so the default of 6 lines asks for em(7.5).
    setMinimumHeight(em(minimumLines * 1.25));
}

SelectInput::SelectInput(QWidget *parent) : QComboBox(parent)
{
}

LabeledField::LabeledField(const QString &label, QWidget *control, const QString &hint, QWidget *parent)
    : QWidget(parent), m_label(makeLabel(label, "fieldLabel", this)), m_control(control)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(em(0.3));
    layout->addWidget(m_label);
    // The field becomes the control's parent and so deletes it. The control must not be null.
    control->setParent(this);
    layout->addWidget(control);
    // A name the control already carries wins over the label text.
    if (control->accessibleName().isEmpty() && !label.isEmpty())
        control->setAccessibleName(label);
    if (!hint.isEmpty()) {
        QLabel *hintLabel = makeLabel(hint, "hint", this);
        hintLabel->setWordWrap(true);
        layout->addWidget(hintLabel);
    }
    // A plain QLabel does not pass a press on, so eventFilter watches it and focuses the control.
    m_label->installEventFilter(this);
    m_label->setCursor(Qt::PointingHandCursor);
}

bool LabeledField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonPress) {
        m_control->setFocus(Qt::MouseFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

Badge::Badge(const QString &text, const QString &tone, QWidget *parent) : QLabel(text, parent)
{
    setProperty("badge", true);
    setTone(tone);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void Badge::setTone(const QString &tone)
{
    // The property has to be set before repolish, which reads it again.
    setProperty("tone", tone);
    repolish(this);
}

EmptyState::EmptyState(const QString &text, QWidget *parent) : QFrame(parent)
{
    setProperty("role", "emptyState");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(em(1.5), em(2), em(1.5), em(2));
    m_text = makeLabel(text, "muted", this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
}

QString EmptyState::text() const
{
    return m_text->text();
}

void EmptyState::setText(const QString &text)
{
    m_text->setText(text);
}

QLabel *makeLabel(const QString &text, const char *role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    if (role)
        label->setProperty("role", QString::fromLatin1(role));
    return label;
}

QString formatDisplayDate(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("—");
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid()) {
        // A plain date is midnight UTC, as a browser reads it.
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            moment = QDateTime(date, QTime(0, 0), Qt::UTC);
    }
    if (!moment.isValid())
        return text;
    // Text with a UTC offset can change day here: 2026-09-19T20:00:00Z shows as 2026/09/20 at
    // UTC+8.
    return moment.toLocalTime().toString(QStringLiteral("yyyy/MM/dd"));
}

} // namespace corvane::ui

namespace corvane::ui {

ToneColors toneColors(const QString &tone)
{
    if (tone == u"blue")
        return {QColor(0x1E, 0x40, 0xAF), QColor(0xEF, 0xF6, 0xFF)};
    if (tone == u"green")
        return {QColor(0x16, 0x65, 0x34), QColor(0xF0, 0xFD, 0xF4)};
    if (tone == u"amber")
        return {QColor(0x92, 0x40, 0x0E), QColor(0xFF, 0xFB, 0xEB)};
    if (tone == u"red")
        return {QColor(0x99, 0x1B, 0x1B), QColor(0xFE, 0xF2, 0xF2)};
    // Gray, and also the fallback for an unknown or empty tone.
    return {QColor(0x37, 0x41, 0x51), QColor(0xF3, 0xF4, 0xF6)};
}

void paintBadge(QPainter *painter, const QRect &rect, const QString &text, const QString &tone)
{
    // The painter belongs to the caller, so font, pen, brush and render hint are put back at the
    // end.
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(em(0.75));
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const int padding = em(0.5);
    const int height = metrics.height() + 2;
    // As wide as the text plus padding, but no wider than the rect; text that no longer fits is
    // elided below.
    const int width = std::min(rect.width(), metrics.horizontalAdvance(text) + 2 * padding);
    // Centred vertically: in a rect 40 high, a pill of 16 starts 12 below the top.
    const QRect pill(rect.left(), rect.top() + (rect.height() - height) / 2, width, height);
    const ToneColors colors = toneColors(tone);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.background);
    painter->drawRoundedRect(pill, height / 2.0, height / 2.0);
    painter->setPen(colors.text);
    painter->drawText(pill.adjusted(padding, 0, -padding, 0), Qt::AlignCenter,
                      metrics.elidedText(text, Qt::ElideRight, pill.width() - 2 * padding));
    painter->restore();
}

} // namespace corvane::ui
