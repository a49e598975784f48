/*
 * Shows the measured windows of one case as a card of rows under a heading with a running count.
 * The constructor builds the fixed frame once; show() then throws the old rows away and builds new
 * ones from the vector it is given, so the widget keeps no window data of its own apart from the
 * ids held by the buttons. Clicks leave as signals carrying the window id, and the receiver does
 * the editing or deleting and calls show() again with the result.
 */
#include "views/measure/measured_list.h"

#include "model/utf8.h"
#include "model/vocabulary.h"
#include "views/measure/window_form.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Size, curtain type and install method are part of every line. Quantity is added above 1, and the
// photo count when there is at least one photo.
QString windowSummary(const WindowItem &w)
{
    QString line = measureNumber(w.widthCm) + u'×' + measureNumber(w.heightCm) + QStringLiteral("cm");
    if (w.quantity > 1)
        line += QStringLiteral(" × ") + measureNumber(w.quantity);
    // The curtain type is optional and must be tested before it is dereferenced; an unset one gets
    // its own wording.
    line += QStringLiteral("｜") + (w.curtainType ? qs(labelOf(curtainTypes(), *w.curtainType)) : QStringLiteral("簾型未定"));
    line += QStringLiteral("｜") + qs(labelOf(installMethods(), w.installMethod));
    if (!w.photos.empty())
        line += QStringLiteral("｜%1 張照片").arg(w.photos.size());
    return line;
}

} // namespace

MeasuredList::MeasuredList(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("measuredList"));
    setAccessibleName(QStringLiteral("已量清單"));
    auto *listLayout = new QVBoxLayout(this);
    listLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(listLayout, 0.5);
    auto *listHead = new QHBoxLayout;
    listHead->addWidget(makeLabel(QStringLiteral("已量清單"), "heading", this));
    listHead->addStretch(1);
    m_summary = makeLabel(QString(), "muted", this);
    m_summary->setObjectName(QStringLiteral("measuredSummary"));
    listHead->addWidget(m_summary);
    listLayout->addLayout(listHead);
    // The card starts without rows. show() fills m_rowsLayout and hides the card while there are
    // no windows.
    m_rows = new QFrame(this);
    m_rows->setProperty("role", "card");
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    listLayout->addWidget(m_rows);
}

void MeasuredList::show(const std::vector<WindowItem> &windows, const std::optional<std::string> &editing, bool busy)
{
    // takeAt() hands the layout item to the caller, and deleting an item does not delete its
    // widget, so both are deleted. At the end it returns null, which stops the loop.
    while (QLayoutItem *old = m_rowsLayout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    double pieces = 0;
    for (const WindowItem &w : windows)
        pieces += w.quantity;
    if (windows.empty())
        m_summary->setText(QStringLiteral("尚未丈量"));
    else if (pieces != static_cast<double>(windows.size()))
        m_summary->setText(QStringLiteral("共 %1 筆，數量合計 %2").arg(windows.size()).arg(measureNumber(pieces)));
    else
        m_summary->setText(QStringLiteral("共 %1 筆").arg(windows.size()));
    m_rows->setVisible(!windows.empty());

    for (size_t i = 0; i < windows.size(); ++i) {
        const WindowItem &w = windows[i];
        auto *row = new QFrame(m_rows);
        row->setObjectName(QStringLiteral("measuredRow"));
        // With three windows, i = 2 fails 3 < 3 and gets the last-row role; a single window is its
        // own last row.
        row->setProperty("role", i + 1 < windows.size() ? "listRow" : "listRowLast");
        row->setProperty("editing", editing && *editing == w.id);
        auto *rowLayout = new QHBoxLayout(row);
        setEmMargins(rowLayout, 1, 0.6, 1, 0.6);
        setEmSpacing(rowLayout, 0.75);
        auto *text = new QVBoxLayout;
        text->setSpacing(em(0.15));
        auto *first = makeLabel(qs(w.code) + QStringLiteral("　") + qs(w.room) + QStringLiteral("・") + qs(w.name), "strong", row);
        first->setObjectName(QStringLiteral("measuredTitle"));
        first->setWordWrap(true);
        text->addWidget(first);
        auto *second = makeLabel(windowSummary(w), "muted", row);
        second->setObjectName(QStringLiteral("measuredDetail"));
        second->setWordWrap(true);
        text->addWidget(second);
        rowLayout->addLayout(text, 1);
        // The click handlers run long after this call, when the caller's vector may have changed,
        // so they capture a copy of the id rather than the reference w.
        const std::string id = w.id;
        auto *edit = new Button(QStringLiteral("修改"), ButtonVariant::Secondary, row);
        edit->setObjectName(QStringLiteral("editMeasured"));
        edit->setProperty("tone", "blue");
        edit->setAccessibleName(QStringLiteral("修改 ") + qs(w.code));
        edit->setEnabled(!busy);
        connect(edit, &QPushButton::clicked, this, [this, id] { emit editRequested(id); });
        rowLayout->addWidget(edit, 0, Qt::AlignVCenter);
        auto *remove = new Button(QStringLiteral("刪除"), ButtonVariant::Danger, row);
        remove->setObjectName(QStringLiteral("deleteMeasured"));
        remove->setAccessibleName(QStringLiteral("刪除 ") + qs(w.code));
        remove->setEnabled(!busy);
        connect(remove, &QPushButton::clicked, this, [this, id] { emit deleteRequested(id); });
        rowLayout->addWidget(remove, 0, Qt::AlignVCenter);
        m_rowsLayout->addWidget(row);
    }
}

} // namespace corvane::ui
