/*
 * Supplies the widgets and helpers that forms and pages are put together from: buttons, inputs,
 * labelled fields, status and empty texts, scroll regions, grids and painters for delegates. Looks
 * are chosen through dynamic properties such as role, variant and tone, and repolish() makes a
 * changed one count on a widget already polished. A refusal starts at showFieldRefusal(), is
 * stored on the control and climbs to the nearest LabeledField for display. Widgets whose content
 * depends on their size recompute it on resize and act only when the result differs, so that they
 * do not set off their own layout again.
 */
#include "views/kit/elements.h"

#include "views/kit/input_guards.h"
#include "views/kit/theme.h"

#include <QAccessible>
#include <QAction>
#include <QAccessibleWidget>

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QBoxLayout>
#include <QGridLayout>
#include <QVBoxLayout>

namespace corvane::ui {

void repolish(QWidget *widget)
{
    // Not polished yet: its first polish reads the properties as they are then.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    // Style sheet rules that select on a dynamic property are matched while polishing, so the
    // widget goes through it once more after a change.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setStyleProperty(QWidget *widget, const char *name, const QVariant &value)
{
    // Equal values leave early because repolishing is costly; callers can set the same state
    // repeatedly.
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    repolish(widget);
}

void setShown(QWidget *widget, bool shown)
{
    // isHidden() is the widget's own flag, whereas isVisible() is also false under a parent that
    // is not shown yet. Equality here means that the wanted and the actual state differ.
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

Button::Button(const QString &text, ButtonVariant variant, QWidget *parent) : QPushButton(text, parent)
{
    // Indexed by the enumerator's value, so the order has to follow ButtonVariant, and a new
    // variant needs its name here.
    static const char *names[] = {"primary", "secondary", "danger", "ghost"};
    setProperty("variant", QString::fromLatin1(names[static_cast<int>(variant)]));
    setCursor(Qt::PointingHandCursor);
    // The name is fixed at this text; a later setText() does not change it.
    setAccessibleName(text);
}

void Button::setOn(bool on)
{
    setStyleProperty(this, "on", on);
}

void Button::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is left out so that holding the key down clicks once, not many times.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier
        && !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

TextInput::TextInput(QWidget *parent) : QLineEdit(parent)
{
}

TextArea::TextArea(QWidget *parent, double minimumLines) : QPlainTextEdit(parent)
{
    // Tab moves on to the next control instead of inserting a tab, so the keyboard can leave the
    // area.
    setTabChangesFocus(true);
    // Each line counts as 1.25 em, so 4 lines ask for at least 5 em.
    setEmMinimumHeight(this, minimumLines * 1.25);
}

SelectInput::SelectInput(QWidget *parent) : QComboBox(parent)
{
    takeWheelOnlyWithFocus(this);
}

SelectInput *SelectInput::fromTable(const LabelTable &table, const std::string &current, const char *objectName,
                                    QWidget *parent)
{
    auto *box = new SelectInput(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    // The shown text becomes the item and the key its data, which choose() and currentKey() work
    // with. Lengths are passed explicitly, so the strings need no terminating null.
    for (const Label &l : table)
        box->addItem(QString::fromUtf8(l.text.data(), static_cast<qsizetype>(l.text.size())),
                     QString::fromUtf8(l.key.data(), static_cast<qsizetype>(l.key.size())));
    box->choose(current);
    return box;
}

void SelectInput::choose(const std::string &key)
{
    // Signals are blocked so that a choice made by the program is not taken for one made by the
    // user.
    const QSignalBlocker quiet(this);
    // findData() gives -1 for an unknown key, which becomes 0, the first entry; currentKey() may
    // then differ from the key passed in.
    setCurrentIndex(std::max(0, findData(QString::fromStdString(key))));
}

std::string SelectInput::currentKey() const
{
    return currentData().toString().toStdString();
}

LabeledField::LabeledField(const QString &label, QWidget *control, const QString &hint, QWidget *parent)
    : QWidget(parent), m_label(makeLabel(label, "fieldLabel", this)), m_control(control)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 0.3);
    layout->addWidget(m_label);
    // The field takes the control over as its child, whatever parent it had before, and so deletes
    // it with itself.
    control->setParent(this);
    layout->addWidget(control);
    // A name the control already has wins over the label.
    if (control->accessibleName().isEmpty() && !label.isEmpty())
        control->setAccessibleName(label);
    if (!hint.isEmpty()) {
        QLabel *hintLabel = makeLabel(hint, "hint", this);
        hintLabel->setWordWrap(true);
        layout->addWidget(hintLabel);
    }
    // Beside a taller neighbour in a grid (one showing a refusal) the field stays at the top.
    if (!(control->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag))
        layout->addStretch(1);
    // The label only shows the text; eventFilter() turns a press on it into focus for the control.
    m_label->installEventFilter(this);
    m_label->setCursor(Qt::PointingHandCursor);
}

void LabeledField::setRefusal(const QString &message)
{
    // The refusal label is made at the first real message, so fields that are never refused carry
    // no extra widget.
    if (!m_refusal) {
        if (message.isEmpty())
            return;
        m_refusal = makeLabel(QString(), "fieldRefusal", this);
        m_refusal->setObjectName(QStringLiteral("fieldRefusal"));
        m_refusal->setWordWrap(true);
        auto *box = static_cast<QVBoxLayout *>(layout());
        // Placed straight after the control and before the hint: with the label at 0 and the
        // control at 1, the refusal goes to 2 and the hint moves to 3.
        box->insertWidget(box->indexOf(m_control) + 1, m_refusal);
    }
    m_refusal->setText(message);
    m_refusal->setVisible(!message.isEmpty());
}

QString LabeledField::refusal() const
{
    return m_refusal ? m_refusal->text() : QString();
}

void showFieldRefusal(QWidget *control, const QString &message)
{
    // An unset property reads as an empty string, so clearing a control that was never refused
    // ends here.
    if (control->property("refusal").toString() == message)
        return;
    control->setProperty("refusal", message);
    setStyleProperty(control, "refused", !message.isEmpty());
    control->setAccessibleDescription(message);
    LabeledField *field = nullptr;
    // The control may be nested inside other widgets of the field, so the walk goes up until the
    // first LabeledField; without one the message becomes a tooltip.
    for (QWidget *up = control->parentWidget(); up && !field; up = up->parentWidget())
        field = qobject_cast<LabeledField *>(up);
    if (field)
        field->setRefusal(message);
    else
        control->setToolTip(message);
    // Only a new message is announced; clearing one stays silent.
    if (!message.isEmpty() && QAccessible::isActive()) {
        QAccessibleEvent changed(control, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

QString fieldRefusal(const QWidget *control)
{
    return control->property("refusal").toString();
}

void LabeledField::setLabel(const QString &label)
{
    // Compared before the label changes: a name equal to the old label follows it, while one given
    // separately is kept.
    if (m_control->accessibleName() == m_label->text())
        m_control->setAccessibleName(label);
    m_label->setText(label);
}

namespace {

// Gives StatusLine the role of a status, which assistive technology reads out on change.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override
    {
        // The name is read from the label at each query, so it is the current message. The cast is
        // sound because the factory makes this interface for StatusLine alone, which is a QLabel.
        if (t == QAccessible::Name)
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *statusLineInterface(const QString &key, QObject *object)
{
    // Qt passes the class name from the meta-object, namespace included, so this string has to
    // follow if StatusLine is renamed or moved.
    if (key == QLatin1String("corvane::ui::StatusLine") && object && object->isWidgetType())
        return new StatusLineAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void markCurrent(QWidget *entry, bool current, const QString &word)
{
    const QString description = current ? word : QString();
    // Nothing is announced when the entry is already marked as asked, so a whole list can be
    // passed through on each change.
    if (entry->accessibleDescription() == description)
        return;
    entry->setAccessibleDescription(description);
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(entry, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void announceTitle(QWidget *window, const QString &where)
{
    if (!window)
        return;
    const QString title = QStringLiteral("案務簿－") + where;
    // Returning to the place already named in the title is not announced again.
    if (window->windowTitle() == title)
        return;
    window->setWindowTitle(title);
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(window, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

StatusLine::StatusLine(QWidget *parent) : QLabel(parent)
{
    // Installed with the first status line, which is before any interface for one can be asked
    // for.
    static const bool installed = [] {
        QAccessible::installFactory(statusLineInterface);
        return true;
    }();
    Q_UNUSED(installed);
    setProperty("role", "status");
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    hide();
}

void StatusLine::setMessage(const QString &text)
{
    // Text and visibility are set before the event, because a screen reader reads the name in
    // answer to it. There is no test for equality, so the same message set twice is announced
    // twice.
    setText(text);
    setVisible(!text.isEmpty());
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

bool LabeledField::eventFilter(QObject *watched, QEvent *event)
{
    // The press is consumed here, so the label itself never handles it.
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
    setProperty("tone", tone);
    // Called from the constructor this does nothing, as the badge is not polished yet; later it
    // brings in the new tone's colours.
    repolish(this);
}

EmptyState::EmptyState(const QString &text, QWidget *parent) : QFrame(parent)
{
    setProperty("role", "emptyState");
    auto *layout = new QVBoxLayout(this);
    setEmMargins(layout, 1.5, 2, 1.5, 2);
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

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    // Ignoring the width hint lets a layout make the label narrower than its text, which is what
    // gives elide() something to do.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    // The whole text is kept apart because text() holds the shortened form, and each new width has
    // to be worked out from the original.
    m_full = text;
    setToolTip(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A minimum width of 0 keeps a long text from holding its column or window wide.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedLabel::elide()
{
    const int width = contentsRect().width();
    // Before the first layout there may be no width; the full text stands until a resize brings
    // one.
    const QString shown = width > 0 ? fontMetrics().elidedText(m_full, Qt::ElideRight, width) : m_full;
    // Setting a QLabel's text asks for a new layout, so an unchanged result must not be set again
    // from resizeEvent().
    if (shown != text())
        QLabel::setText(shown);
}

WrappingToolbar::WrappingToolbar(QWidget *parent) : QWidget(parent)
{
    m_outer = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_outer, 0.75);
    m_lead = new QWidget(this);
    m_leading = new QHBoxLayout(m_lead);
    m_leading->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_leading, 0.75);
    m_trail = new QWidget(this);
    m_trailing = new QHBoxLayout(m_trail);
    m_trailing->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_trailing, 0.75);
    // The leading part takes all spare width, which pushes the trailing one to the right edge.
    m_outer->addWidget(m_lead, 1);
    m_outer->addWidget(m_trail, 0, Qt::AlignRight);
}

void WrappingToolbar::arrange(int width)
{
    // The leading part counts with its minimum, since it can shrink, and the trailing one with its
    // preferred width. With 300 + 12 + 200 = 512 pixels needed, a width of 511 wraps and 512 does
    // not.
    const int oneRow = m_lead->minimumSizeHint().width() + m_outer->spacing() + m_trail->sizeHint().width();
    const bool wrap = width < oneRow;
    // Changing the direction starts a new layout, so it is done only when the answer flips.
    if (wrap == m_wrapped)
        return;
    m_wrapped = wrap;
    m_outer->setDirection(wrap ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void WrappingToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width());
}

void WrappingToolbar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font changes the size hints without any resize, so the comparison is made again.
    if (event->type() == QEvent::FontChange)
        arrange(width());
}

ScrollRegion::ScrollRegion(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    // Focus can land on a descendant at any depth, so the application's signal is watched and
    // isAncestorOf() sorts out changes elsewhere. The connection is kept for the destructor.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // A focused page or region taller than the view has no place to scroll to.
        if (now && widget() && widget()->isAncestorOf(now) && now->height() <= viewport()->height())
            ensureWidgetVisible(now, 0, em(0.5));
    });
}

ScrollRegion::~ScrollRegion()
{
    // The children go after this destructor and move the focus as they go.
    disconnect(m_focusWatch);
}

FittedScrollRegion::FittedScrollRegion(double maxHeight, QWidget *parent) : ScrollRegion(parent), m_maxHeight(maxHeight)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is fixed because fit() alone decides it; the layout only chooses the width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FittedScrollRegion::setContent(QWidget *content)
{
    setWidget(content);
    // The filter tells when the content's layout changes, which alters the wanted height without
    // resizing this region.
    content->installEventFilter(this);
    fit();
}

void FittedScrollRegion::fit()
{
    QWidget *content = widget();
    if (!content)
        return;
    // Before the first layout the viewport may have no width, so the content's preferred one
    // stands in; the real width then differs from m_fittedWidth and leads to another fit.
    const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
    // Wrapped text gets taller as it gets narrower, so its height is asked for at this width; a
    // negative answer means there is none and the size hint is used.
    int wanted = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    if (wanted < 0)
        wanted = content->sizeHint().height();
    // The smallest bound wins: content of 500 pixels with a maximum of 400 and a limit of 300
    // gives 300. A negative m_heightLimit means no limit.
    int height = std::min(wanted, em(m_maxHeight));
    if (m_heightLimit >= 0)
        height = std::min(height, m_heightLimit);
    // The minimum is compared too, because the height may happen to match without having been
    // fixed yet.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
    m_fittedWidth = width;
}

void FittedScrollRegion::setHeightLimit(int pixels)
{
    if (pixels == m_heightLimit)
        return;
    m_heightLimit = pixels;
    fit();
}

bool FittedScrollRegion::eventFilter(QObject *watched, QEvent *event)
{
    // Queued, because the filter sees the request before the content has handled it; by the time
    // fit() runs the new size hints are in place.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &FittedScrollRegion::fit, Qt::QueuedConnection);
    return ScrollRegion::eventFilter(watched, event);
}

void FittedScrollRegion::resizeEvent(QResizeEvent *event)
{
    ScrollRegion::resizeEvent(event);
    // fit() changes the height and so causes a resize itself; reacting to the width alone keeps
    // that from going round.
    if (viewport()->width() != m_fittedWidth)
        fit();
}

FieldGrid::FieldGrid() : m_grid(new QGridLayout())
{
    setEmSpacing(m_grid, 0.75, 0.6);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
}

void FieldGrid::add(QWidget *field, bool fullWidth)
{
    // A full-width field cannot start in the right column, so a half-filled row is closed with its
    // right cell empty. After one narrow field at (0, 0), a wide one goes to (1, 0) and the next
    // to (2, 0).
    if (fullWidth && m_column == 1)
        endRow();
    m_grid->addWidget(field, m_row, m_column, 1, fullWidth ? 2 : 1, Qt::AlignTop);
    if (fullWidth || m_column == 1)
        endRow();
    else
        m_column = 1;
}

void FieldGrid::addInCell(QWidget *widget, Qt::Alignment alignment)
{
    // Moves the same position on as add(), so both can be mixed, but always takes a single cell.
    m_grid->addWidget(widget, m_row, m_column, alignment);
    if (m_column == 1)
        endRow();
    else
        m_column = 1;
}

void FieldGrid::endRow()
{
    ++m_row;
    m_column = 0;
}

// `content` is written without a test, so it must not be null; the layout it receives already
// holds the heading as its first item.
QFrame *makeSection(const QString &title, QWidget *parent, QVBoxLayout **content)
{
    auto *frame = new QFrame(parent);
    frame->setProperty("role", "card");
    auto *layout = new QVBoxLayout(frame);
    setEmMargins(layout, 1.25);
    setEmSpacing(layout, 0.6);
    layout->addWidget(makeLabel(title, "heading", frame));
    *content = layout;
    return frame;
}

QWidget *addCentredColumn(QHBoxLayout *outer, QWidget *parent, double maxWidth)
{
    auto *column = new QWidget(parent);
    setEmMaximumWidth(column, maxWidth);
    // Centred by stretches, not by alignment: an aligned column of wrapped text gets the
    // wrong height from the box layout.
    outer->addStretch(1);
    // Against stretches of 1 on each side, 1000 gives the column nearly all the width until it
    // meets its maximum; the rest is then shared equally. With 1200 pixels and a maximum of 800,
    // each side gets about 200.
    outer->addWidget(column, 1000);
    outer->addStretch(1);
    return column;
}

TextInput *makeSearchField(const char *objectName, const QString &placeholder, const QString &accessibleName,
                           QWidget *parent)
{
    auto *field = new TextInput(parent);
    field->setObjectName(QString::fromLatin1(objectName));
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessibleName);
    enableNamedClearButton(field, QStringLiteral("清除搜尋"));
    return field;
}

void enableNamedClearButton(QLineEdit *field, const QString &name)
{
    // Comes first because Qt creates the action only when the button is enabled. The action is
    // found by Qt's internal object name; if that is not found, the button works but keeps no
    // name.
    field->setClearButtonEnabled(true);
    // Qt's own button is otherwise nameless to a screen reader.
    if (auto *clear = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(name);
        clear->setToolTip(name);
    }
}

QLabel *makeCodeBox(const QString &text, const char *objectName, QWidget *parent, const QString &accessibleName)
{
    QLabel *box = makeLabel(text, "codeBox", parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setWordWrap(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set after the interaction flags, since setting those changes the label's focus policy by
    // itself; Tab must reach the box for its text to be selected by keyboard.
    box->setFocusPolicy(Qt::TabFocus);
    if (!accessibleName.isEmpty())
        box->setAccessibleName(accessibleName);
    return box;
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
    // Text that cannot be read as a date is shown as it is, so nothing stored disappears from
    // view.
    if (!moment.isValid())
        return text;
    // The day is the local one: 2026-09-19T17:00:00Z is shown as 2026/09/20 where the clock is 8
    // hours ahead of UTC.
    return moment.toLocalTime().toString(QStringLiteral("yyyy/MM/dd"));
}

void paintBadge(QPainter *painter, const QRect &rect, const QString &text, const QString &tone)
{
    // The painter belongs to the caller, so font, pen, brush and hints are put back at the end.
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(em(0.75));
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const int padding = em(0.5);
    const int height = metrics.height() + 2;
    // A text 40 pixels wide with a padding of 8 makes a pill of 56, never wider than the cell;
    // when the cell is the limit, the text is elided below.
    const int width = std::min(rect.width(), metrics.horizontalAdvance(text) + 2 * padding);
    const QRect pill(rect.left(), rect.top() + (rect.height() - height) / 2, width, height);
    const ToneColors colors = toneColors(tone);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.background);
    // A radius of half the height makes the ends full half circles.
    painter->drawRoundedRect(pill, height / 2.0, height / 2.0);
    painter->setPen(colors.text);
    painter->drawText(pill.adjusted(padding, 0, -padding, 0), Qt::AlignCenter,
                      metrics.elidedText(text, Qt::ElideRight, pill.width() - 2 * padding));
    painter->restore();
}

void paintFocusRing(QPainter *painter, const QRect &rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(color(Color::Blue), 2));
    // A pen 2 wide is drawn half on each side of its line, so moving the line in by 1 keeps the
    // ring inside `rect`.
    painter->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), em(radius::control), em(radius::control));
    painter->restore();
}

} // namespace corvane::ui

namespace corvane::ui {

WindowWatch::WindowWatch(QWidget *widget, std::function<void()> changed)
    : QObject(widget), m_widget(widget), m_changed(std::move(changed))
{
    widget->installEventFilter(this);
}

bool WindowWatch::eventFilter(QObject *object, QEvent *event)
{
    if (object == m_widget && event->type() == QEvent::Show) {
        // The top-level window is looked up at each show because the widget may have been given
        // another parent since; the filter then moves from the old window to the new one.
        if (m_widget->window() != m_window) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = m_widget->window();
            m_window->installEventFilter(this);
        }
        // Called on every show, even in the same window, since resizes while the widget was hidden
        // may not have mattered until now.
        m_changed();
    } else if (object == m_window && event->type() == QEvent::Resize) {
        m_changed();
    }
    // Events are only observed; handing them on lets the widget and its window handle them as
    // usual.
    return QObject::eventFilter(object, event);
}

} // namespace corvane::ui
