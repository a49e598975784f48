/*
 * Shows the open appointments in two tables, overdue and upcoming, and exports them as calendar
 * events. Data enters through rebuild(), which makes a fresh schedule from the store, hands its
 * two lists to the models and refits the tables; it runs at construction, on each store change and
 * from a timer after midnight. The models keep pointers into the view's schedule and labels, while
 * the delegate and the column widths read their texts through the models' roles. Activating a row
 * asks for its case to be opened, and its action exports that one appointment.
 */
#include "views/schedule/schedule_view.h"

#include "model/utf8.h"
#include "store/app_store.h"
#include "views/schedule/calendar_delivery.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane::ui {

// --- model ---

ScheduleModel::ScheduleModel(QObject *parent)
    : ShownRowsModel({QStringLiteral("日期"), QStringLiteral("類型"), QStringLiteral("案件"), QString()}, parent)
{
}

// One case can have both a measurement and an installation, so the id alone would give two rows
// the same key; the suffix keeps them apart.
QString ScheduleModel::rowKey(size_t position) const
{
    const ScheduleRow &row = (*m_rows)[position];
    return qs(row.caseId()) + (row.measurement ? QStringLiteral("#丈量") : QStringLiteral("#安裝"));
}

// Keeps the two pointers without copying, so the rows and labels must outlive their use here.
// Every row is shown in list order: three rows give the positions 0, 1, 2. The pointers are
// switched inside the callback, which leaves the moment of the change to showRows().
void ScheduleModel::setRows(const std::vector<ScheduleRow> *rows, const ProgressLabels *labels)
{
    std::vector<size_t> shown(rows->size());
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = i;
    showRows(std::move(shown), [&] {
        m_rows = rows;
        m_labels = labels;
    });
}

QVariant ScheduleModel::data(const QModelIndex &index, int role) const
{
    // Before the first setRows() there are no rows to read, so each role answers with nothing.
    if (!index.isValid() || !m_rows)
        return {};
    const ScheduleRow &row = (*m_rows)[positionOf(index)];
    const bool measure = row.measurement;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Date: return scheduleDateText(row.date());
        case Kind: return qs(measure ? m_labels->measure : m_labels->install);
        case Case: return qs(*row.customerName) + QStringLiteral("｜") + qs(row.record().title);
        default: return {};
        }
    // The smaller line under the first. Missing times and addresses get a placeholder, while a
    // missing assignee is simply left out: with no address but an assignee the line reads 未填地址｜
    // and then the assignee.
    case SecondLineRole:
        if (index.column() == Date)
            return row.timeText().empty() ? QStringLiteral("未填時段") : qs(row.timeText());
        if (index.column() == Case) {
            QString line = row.record().address.empty() ? QStringLiteral("未填地址") : qs(row.record().address);
            if (!row.record().assignedTo.empty())
                line += QStringLiteral("｜") + qs(row.record().assignedTo);
            return line;
        }
        return {};
    case ToneRole:
        return measure ? QStringLiteral("amber") : QStringLiteral("green");
    // Answered for any column, so a click anywhere in the row can find its case.
    case CaseIdRole:
        return qs(row.caseId());
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        // Both lines whole, for a cell too narrow for them and for a screen reader.
        if (index.column() == Date || index.column() == Case)
            return data(index, Qt::DisplayRole).toString() + (role == Qt::ToolTipRole ? QStringLiteral("\n") : QStringLiteral("，"))
                   + data(index, SecondLineRole).toString();
        return {};
    default:
        return {};
    }
}

// --- table ---

namespace {

// Paints each cell from the model's roles: two lines for the date and the case, a badge for the
// kind, and the action button in the remaining column. The fonts used here have to match those
// measured in ScheduleTable::columnWidths(), or texts would be cut off in columns that were sized
// to hold them.
class ScheduleDelegate : public QStyledItemDelegate {
public:
    explicit ScheduleDelegate(ScheduleTable *view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Paired with restore() at the end, so the fonts and pens set for one cell do not carry
        // over to the next.
        painter->save();
        paintRowFrame(painter, option, index, m_view);
        const QRect area = option.rect.adjusted(em(kCellPadding), 0, -em(kCellPadding), 0);
        switch (index.column()) {
        case ScheduleModel::Date:
        case ScheduleModel::Case: {
            const bool caseCell = index.column() == ScheduleModel::Case;
            const int lineHeight = option.fontMetrics.height();
            // Centres the pair of lines in the cell: with a height of 58 and lines of 20, the
            // first starts 9 below the top and the second at 29. Both use the line height of the
            // unscaled font.
            int top = area.top() + (area.height() - 2 * lineHeight) / 2;
            // The case underlines under the mouse: it is the button that opens it.
            const bool hovered = caseCell && index.row() == m_view->hoveredRow();
            QFont first = scaledFont(option.font, caseCell ? 0.95 : 0.9, true);
            first.setUnderline(hovered);
            QFont second = scaledFont(option.font, 0.8);
            second.setUnderline(hovered);
            painter->setFont(first);
            painter->setPen(color(Color::Text));
            // Elided with the metrics of the very font it is drawn in; the tooltip still gives the
            // whole text.
            painter->drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(first).elidedText(index.data().toString(), Qt::ElideRight, area.width()));
            top += lineHeight;
            painter->setFont(second);
            painter->setPen(color(Color::Muted));
            painter->drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(second).elidedText(index.data(ScheduleModel::SecondLineRole).toString(),
                                                              Qt::ElideRight, area.width()));
            break;
        }
        case ScheduleModel::Kind:
            paintBadge(painter, area, index.data().toString(), index.data(ScheduleModel::ToneRole).toString());
            break;
        default:
            paintActions(painter, option, index, m_view);
        }
        painter->restore();
    }

private:
    ScheduleTable *m_view;
};

} // namespace

ScheduleTable::ScheduleTable(QWidget *parent) : DataTableView(parent)
{
    setCursor(Qt::PointingHandCursor);
    // fitToRows() makes the table tall enough for all its rows, so it needs no scroll bar of its
    // own.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->hide();
    // Keeps the rows at the default section size, on which fitToRows() bases the table's height.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setItemDelegate(new ScheduleDelegate(this));
    setRowTarget(true);
    setActionColumn(ScheduleModel::Calendar, {QStringLiteral("📅 加入行事曆")});
}

std::vector<ColumnWidth> ScheduleTable::columnWidths() const
{
    // Two lines a cell: the wider one counts. The day and its time are whole where the
    // table has room; the case gives way first.
    const int padding = 2 * em(kCellPadding) + 2;
    // The scales repeat the delegate's: 0.9 or 0.95 for the first line and 0.8 for the second.
    // Change them in both places together.
    const auto twoLines = [&](int column, double first) {
        return std::max(longestText(column, scaledFont(font(), first, true)),
                        longestText(column, scaledFont(font(), 0.8), ScheduleModel::SecondLineRole))
               + padding;
    };
    const int dateText = twoLines(ScheduleModel::Date, 0.9);
    const int date = std::max(dateText, em(7));
    const int caseText = twoLines(ScheduleModel::Case, 0.95);
    const int kase = std::max(caseText, em(10));
    // The longest time span people write stays whole; a longer note gives way.
    const int span = QFontMetrics(scaledFont(font(), 0.8)).horizontalAdvance(QStringLiteral("下午 12:00–12:00")) + padding;
    // The badge as paintBadge draws it, and no wider: the case takes the rest.
    QFont badgeFont = scaledFont(font(), 0.75);
    badgeFont.setWeight(QFont::DemiBold);
    const int kind = longestText(ScheduleModel::Kind, badgeFont) + 2 * em(0.5) + padding;
    // The date's second value is held at or below its first. With date 120, span 100 and em(7) =
    // 98 it is 100; with date 98 and span 110 it is 98.
    return {{date, std::min(date, std::max(span, em(7))), 0, dateText},
            wholeColumn(ScheduleModel::Kind, kind),
            {kase, em(10), 1, caseText},
            wholeColumn(ScheduleModel::Calendar, actionColumnWidth())};
}

// Call after setRows(), since both the height and the column widths come from the model's present
// rows. With a section size of 50, three rows give 3 × 50 + 4 = 154; without rows or a model the
// height is 4.
void ScheduleTable::fitToRows()
{
    verticalHeader()->setDefaultSectionSize(em(3.6));
    setFixedHeight(verticalHeader()->defaultSectionSize() * (model() ? model()->rowCount() : 0) + 4);
    fitColumns();
}

// --- screen ---

ScheduleView::ScheduleView(const PageContext &context, QWidget *parent) : Page(context, parent)
{
    setObjectName(QStringLiteral("scheduleView"));
    auto *layout = new QVBoxLayout(this);
    usePageMargins(layout);
    setEmSpacing(layout, 0.75);

    auto *top = new QHBoxLayout();
    setEmSpacing(top, 1);
    m_lead = makeLabel(QString(), "muted", this);
    m_lead->setObjectName(QStringLiteral("scheduleLead"));
    m_lead->setWordWrap(true);
    top->addWidget(m_lead, 1);
    m_exportAll = new Button(QString(), ButtonVariant::Primary, this);
    m_exportAll->setObjectName(QStringLiteral("exportAll"));
    connect(m_exportAll, &QPushButton::clicked, this, &ScheduleView::exportAll);
    top->addWidget(m_exportAll, 0, Qt::AlignTop);
    layout->addLayout(top);

    m_overdueHeading = makeLabel(QString(), "overdueHeading", this);
    m_overdueHeading->setObjectName(QStringLiteral("overdueHeading"));
    layout->addWidget(m_overdueHeading);
    m_overdue = new ScheduleTable(this);
    m_overdue->setObjectName(QStringLiteral("overdue"));
    m_overdue->setAccessibleName(QStringLiteral("已過期未完成"));
    m_overdue->setProperty("tone", "red");
    m_overdueModel = new ScheduleModel(m_overdue);
    m_overdue->setModel(m_overdueModel);
    layout->addWidget(m_overdue);

    auto *upcomingHeading = makeLabel(QStringLiteral("即將到來"), "heading", this);
    layout->addWidget(upcomingHeading);
    m_upcoming = new ScheduleTable(this);
    m_upcoming->setObjectName(QStringLiteral("upcoming"));
    m_upcoming->setAccessibleName(QStringLiteral("即將到來"));
    m_upcomingModel = new ScheduleModel(m_upcoming);
    m_upcoming->setModel(m_upcomingModel);
    layout->addWidget(m_upcoming);
    m_empty = new EmptyState(QString(), this);
    m_empty->setObjectName(QStringLiteral("scheduleEmpty"));
    layout->addWidget(m_empty);
    layout->addStretch(1);

    for (ScheduleTable *table : {m_overdue, m_upcoming}) {
        // The index may be in any column, so the id is read from the first column of the same row.
        connect(table, &DataTableView::rowActivated, this, [this](const QModelIndex &index) {
            emit openCase(index.siblingAtColumn(0).data(ScheduleModel::CaseIdRole).toString());
        });
    }
    // The row number indexes the schedule's list directly, which holds because setRows() shows all
    // rows in list order. A filter or a sort in the model would break this here and in the
    // connection below.
    connect(m_overdue, &DataTableView::actionTriggered, this,
            [this](int row, int) { exportRow(m_schedule.overdue[static_cast<size_t>(row)]); });
    connect(m_upcoming, &DataTableView::actionTriggered, this,
            [this](int row, int) { exportRow(m_schedule.upcoming[static_cast<size_t>(row)]); });

    // Past midnight the rows of yesterday become overdue by themselves.
    scheduleMidnight();
    connect(store(), &AppStore::changed, this, &ScheduleView::rebuild);
    rebuild();
}

// Taken from the store's clock, the same one that times the midnight rebuild, and written in the
// form buildSchedule() expects.
QString ScheduleView::today() const
{
    return store()->clock().today().toString(QStringLiteral("yyyy-MM-dd"));
}

// Arms one callback for the next day; the callback rebuilds and then calls this again, which keeps
// the chain going.
void ScheduleView::scheduleMidnight()
{
    const Clock &clock = store()->clock();
    const QDateTime now = clock.now().toLocalTime();
    // One second past midnight, so that today() already gives the new date when the callback runs.
    const QDateTime next(now.date().addDays(1), QTime(0, 0, 1));
    // At 23:59:30 the wait is 31,000 ms. The lower limit prevents a rush of callbacks, and the
    // upper one, 86,400,000 ms, fits an int. On a day of 25 hours the limit may cut the wait
    // short; the early call then only rebuilds and arms the rest.
    clock.callAfter(static_cast<int>(std::clamp<qint64>(now.msecsTo(next), 1000, 24LL * 3600 * 1000)), this, [this] {
        rebuild();
        scheduleMidnight();
    });
}

// Schedule rows point into the store's lists, so they go stale when the store changes and are made
// anew here. The models in turn point at m_schedule and m_labels, which is why these members are
// filled first and then passed by address.
void ScheduleView::rebuild()
{
    // Settings may be absent; the template is then looked up with an empty industry name.
    const Settings *settings = store()->settings() ? &*store()->settings() : nullptr;
    m_labels = getIndustryTemplate(settings ? settings->industry : std::string()).progressLabels;
    m_schedule = buildSchedule(store()->cases(), store()->customers(), today());
    const QString measure = qs(m_labels.measure);
    const QString install = qs(m_labels.install);
    m_lead->setText(QStringLiteral("未結案案件的%1與%2日期。加入行事曆後，Apple 行事曆／Google 日曆／Outlook 都能提醒。")
                        .arg(measure, install));
    m_exportAll->setText(QStringLiteral("📅 匯出全部即將到來（%1）").arg(m_schedule.upcoming.size()));
    m_exportAll->setAccessibleName(m_exportAll->text());
    m_exportAll->setEnabled(!m_schedule.upcoming.empty());
    m_overdueHeading->setText(QStringLiteral("已過期未完成（%1）").arg(m_schedule.overdue.size()));
    // The overdue heading and table disappear together when nothing is late. The upcoming heading
    // stays, and below it either the table or the empty notice is shown.
    const bool overdue = !m_schedule.overdue.empty();
    m_overdueHeading->setVisible(overdue);
    m_overdue->setVisible(overdue);
    m_overdueModel->setRows(&m_schedule.overdue, &m_labels);
    m_upcomingModel->setRows(&m_schedule.upcoming, &m_labels);
    m_upcoming->setVisible(!m_schedule.upcoming.empty());
    m_empty->setVisible(m_schedule.upcoming.empty());
    m_empty->setText(QStringLiteral("沒有排定的%1或%2。到案件的「進度與下單」填日期就會出現在這裡。").arg(measure, install));
    // Last, because the heights and widths are worked out from the rows and labels just handed to
    // the models.
    m_overdue->fitToRows();
    m_upcoming->fitToRows();
}

// Puts the upcoming rows into a single file; overdue ones are not exported. The result of
// deliverCalendar() is not needed, since it shows its own notices.
void ScheduleView::exportAll()
{
    std::vector<CalendarEvent> events;
    for (const ScheduleRow &row : m_schedule.upcoming)
        events.push_back(row.event(m_labels));
    const size_t count = events.size();
    // Without a case folder: always saved where the user chooses.
    deliverCalendar(context(), this, events, QStringLiteral("行程_%1.ics").arg(today()), std::nullopt,
                    QStringLiteral("已匯出 %1 筆行程").arg(count), QStringLiteral("匯出失敗"));
}

// Exports one appointment, overdue or upcoming. The strand's label is part of the suggested file
// name, so the measurement and the installation of one case differ in name when their labels do.
// The case's folder goes along, letting the store keep the file with the case.
void ScheduleView::exportRow(const ScheduleRow &row)
{
    const std::string label = row.measurement ? m_labels.measure : m_labels.install;
    deliverCalendar(context(), this, {row.event(m_labels)}, qs(row.caseId() + "_" + label + ".ics"), row.entry->folder,
                    QStringLiteral("已產生行事曆事件，請在行事曆程式中確認加入"), QStringLiteral("無法開啟行事曆"));
}

} // namespace corvane::ui
