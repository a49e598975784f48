/*
 * Warns about cases that cannot be read and files that exist in two versions, and lets the user
 * settle the latter. FolderBanner rebuilds all its notices whenever the store reports a change or
 * a folder check, and its compare buttons open a ConflictDialog for one file. The dialog first
 * tries showMerge, which compares known records field by field; if that declines, it sets the two
 * texts side by side. Either way the choice goes back to the store, and the dialog closes only
 * when that succeeded. limitList keeps a long conflict list from crowding out the page.
 */
#include "views/folder/folder_banner.h"

#include "model/record_codec.h"
#include "model/records.h"
#include "store/app_store.h"
#include "views/kit/conflict_panel.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

// Bytes that are not valid UTF-8 become replacement characters, so even a damaged file can be
// looked at. Lines are not wrapped, which keeps the two versions comparable line by line.
QPlainTextEdit *readOnlyText(const QByteArray &bytes, const QString &name, QWidget *parent)
{
    auto *text = new QPlainTextEdit(QString::fromUtf8(bytes), parent);
    text->setObjectName(name);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control instead of staying in the text.
    text->setTabChangesFocus(true);
    setEmMinimumHeight(text, 18);
    return text;
}

// Reads the JSON as a record and writes it out again, so the result is in the form the codec
// itself produces. The copy leaves the caller's JSON untouched.
template <typename Record>
Json roundTrip(const Json &json)
{
    return recordToJson(recordFromJson<Record>(Json(json)));
}

// Picks the record type for roundTrip. An exception from the codec passes through to the caller,
// which takes it to mean that the merge cannot be saved.
Json readBack(MergedRecord kind, const Json &merged)
{
    switch (kind) {
    case MergedRecord::Case:
        return roundTrip<CaseRecord>(merged);
    case MergedRecord::Settings:
        return roundTrip<Settings>(merged);
    case MergedRecord::Customer:
        return roundTrip<Customer>(merged);
    case MergedRecord::CustomerList:
        return roundTrip<CustomerEnvelope>(merged);
    case MergedRecord::OrderLibrary:
        return roundTrip<OrderLibraryEnvelope>(merged);
    }
    return merged;
}

} // namespace

ConflictDialog::ConflictDialog(AppStore *store, const ConflictFile &conflict, QWidget *opener)
    : ModalDialog(opener, QStringLiteral("同步衝突：%1").arg(conflict.original), true)
{
    setObjectName(QStringLiteral("conflictDialog"));
    m_lead = makeLabel(QStringLiteral("雲端硬碟在兩台電腦同時修改時留下了兩個版本。請比較後保留一個；"
                                          "沒有保留的那個會改名成隱藏的備份檔，放在同一個資料夾，不會被刪除。"),
                           "muted", this);
    m_lead->setWordWrap(true);
    body()->addWidget(m_lead);
    const auto [current, copy] = store->conflictVersions(conflict);
    // showMerge declines only before it adds a widget or changes the lead text, so the plain
    // comparison below starts from a dialog that holds nothing but the lead.
    if (showMerge(store, conflict, current, copy))
        return;
    auto *columns = new QHBoxLayout();
    setEmSpacing(columns, 0.75);
    // One pass per version: its label, its bytes and the object name of its text box. Both columns
    // get the same stretch and so share the width evenly.
    for (const auto &[label, bytes, name] : {std::tuple{QStringLiteral("目前的版本：%1").arg(conflict.original), current,
                                                        QStringLiteral("currentVersion")},
                                             std::tuple{QStringLiteral("衝突副本：%1").arg(conflict.copy), copy,
                                                        QStringLiteral("copyVersion")}}) {
        auto *column = new QVBoxLayout();
        auto *title = makeLabel(label, "fieldLabel", this);
        title->setWordWrap(true);
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(title);
        auto *text = readOnlyText(bytes, name, this);
        text->setAccessibleName(label);
        column->addWidget(text, 1);
        columns->addLayout(column, 1);
    }
    body()->addLayout(columns);

    addWholeChoices(store, conflict);
}

// The choices that keep one version whole, offered under both kinds of comparison.
void ConflictDialog::addWholeChoices(AppStore *store, const ConflictFile &conflict)
{
    addCancelButton(QStringLiteral("稍後再說"));
    // Holds its own copy of the conflict, because the clicks come long after the reference passed
    // in may have ended. The dialog stays open when the store's work fails, so the user can choose
    // again.
    const auto resolve = [this, store, conflict](bool keepCopy) {
        bool busy = false;
        if (runWhileBusy(this, busy, {}, [&] { store->resolveConflict(conflict, keepCopy); }))
            dismiss();
    };
    Button *keepCurrent = addFooterButton(QStringLiteral("保留目前的版本"), ButtonVariant::Secondary, "keepCurrent");
    connect(keepCurrent, &QPushButton::clicked, this, [resolve] { resolve(false); });
    Button *useCopy = addFooterButton(QStringLiteral("改用這份副本"), ButtonVariant::Primary, "useCopy");
    connect(useCopy, &QPushButton::clicked, this, [resolve] { resolve(true); });
}

// Builds the field-by-field comparison and returns true, or returns false for a file it cannot
// compare that way. Cases lie in folders and are known by the end of their path, the other files
// by their whole name: "A12/case.json" is a case, while "old/settings.json" matches nothing and is
// shown as text.
bool ConflictDialog::showMerge(AppStore *store, const ConflictFile &conflict, const QByteArray &current,
                               const QByteArray &copy)
{
    // The shop's records compare field by field, in the words of their screens.
    if (conflict.original.endsWith(QStringLiteral("/case.json")))
        m_kind = MergedRecord::Case;
    else if (conflict.original == u"settings.json")
        m_kind = MergedRecord::Settings;
    else if (conflict.original == u"customers.json")
        m_kind = MergedRecord::CustomerList;
    else if (conflict.original == u"order-library.json")
        m_kind = MergedRecord::OrderLibrary;
    else
        return false;
    try {
        const Json mine = Json::parse(current.toStdString());
        const Json theirs = Json::parse(copy.toStdString());
        // Valid JSON that is not an object, such as a list or a number, has no fields to merge.
        if (!mine.is_object() || !theirs.is_object())
            return false;
        // With the version both came from, only what both changed is asked.
        std::optional<Json> base;
        if (const std::optional<QByteArray> kept = store->conflictBase(conflict)) {
            // Parsed without exceptions, unlike the two versions above: an unreadable base yields
            // a discarded value, which is no object, and the merge just goes on without a base.
            Json parsed = Json::parse(kept->toStdString(), nullptr, false);
            if (parsed.is_object())
                base = std::move(parsed);
        }
        MergeResult merge = mergeRecords(base, mine, theirs);
        m_merged = std::move(merge.merged);
        m_differences = std::move(merge.conflicts);
    } catch (const std::exception &) {
        return false; // not readable: the two texts side by side
    }
    // The bytes this merge started from; they go to the store together with the merged record.
    m_current = current;
    const QString keptWhole = m_kind == MergedRecord::Case           ? QStringLiteral("項目、照片和報價")
                              : m_kind == MergedRecord::CustomerList ? QStringLiteral("客戶")
                              : m_kind == MergedRecord::OrderLibrary ? QStringLiteral("下單品項")
                                                                     : QStringLiteral("資料");
    m_lead->setText(QStringLiteral("雲端硬碟在兩台電腦同時修改時留下了兩個版本。可以逐欄合併：只在其中一個版本有的%1都會保留；"
                                   "也可以整份保留其中一個。兩份原檔都不會被刪除，會改名成隱藏的備份檔。")
                        .arg(keptWhole));
    m_panel = new ConflictPanel(
        this, {QStringLiteral("兩個版本有 %1 個欄位不同，先用目前的版本；要用副本的值，按「採用副本的」，再按「合併後儲存」。"),
               QStringLiteral("目前："), QStringLiteral("副本："), QStringLiteral("採用副本的")});
    // The index is a position in m_differences, so the value is taken before the entry is erased.
    // Erasing moves the later entries up: of three, taking 0 turns the old 1 into 0. The panel
    // must therefore be filled again at once, or its next index would point to the wrong field.
    connect(m_panel, &ConflictPanel::takeTheirs, this, [this](int index) {
        takeTheirs(m_merged, m_differences[static_cast<size_t>(index)]);
        m_differences.erase(m_differences.begin() + index);
        showDifferences();
    });
    body()->addWidget(m_panel);
    m_same = makeLabel(QStringLiteral("兩個版本沒有不同的欄位。"), "muted", this);
    m_same->setObjectName(QStringLiteral("noDifferences"));
    body()->addWidget(m_same);
    // Only now, as it needs both the panel and the label made above.
    showDifferences();

    addWholeChoices(store, conflict);
    // Merging is the main choice here, so the copy's button gives up the primary look to the one
    // added next.
    if (auto *useCopy = findChild<Button *>(QStringLiteral("useCopy")))
        setStyleProperty(useCopy, "variant", "secondary");
    Button *merge = addFooterButton(QStringLiteral("合併後儲存"), ButtonVariant::Primary, "saveMerged");
    connect(merge, &QPushButton::clicked, this, [this, store, conflict] {
        // Kept apart from m_merged, so a failed reading leaves the merge as it was and the dialog
        // usable.
        Json stored;
        try {
            // What is written must read back as the record it replaces.
            stored = readBack(m_kind, m_merged);
        } catch (const std::exception &) {
            store->notify(QStringLiteral("合併的結果無法讀取，請改為保留其中一個版本"), QStringLiteral("error"));
            return;
        }
        bool busy = false;
        if (runWhileBusy(this, busy, {}, [&] { store->resolveConflictMerged(conflict, m_current, stored); }))
            dismiss();
    });
    return true;
}

// The panel and the "no differences" label change places here, which is why it runs once at the
// start and after each field taken.
void ConflictDialog::showDifferences()
{
    m_panel->setConflicts(describeConflicts(m_kind, m_differences, m_merged));
    m_same->setVisible(m_differences.empty());
}

FolderBanner::FolderBanner(const PageContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("folderBanner"));
    m_layout = new QVBoxLayout(this);
    setEmMargins(m_layout, 1, 0.75, 1, 0);
    setEmSpacing(m_layout, 0.5);
    connect(context.store, &AppStore::changed, this, &FolderBanner::rebuild);
    connect(context.store, &AppStore::folderChecked, this, &FolderBanner::rebuild);
    // Has to exist before the first rebuild, which ends in limitList and asks it for the window.
    m_window = new WindowWatch(this, [this] { limitList(); });
    rebuild();
}

// Throws away all notices and makes them anew. The widgets are deleted at once, not later, so it
// must not be called from a handler of one of the banner's own buttons.
void FolderBanner::rebuild()
{
    // takeAt hands over the layout item but not its widget, so both are deleted here.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const AppStore *store = m_context.store;
    const auto &damaged = store->damagedCases();
    if (!damaged.empty()) {
        QStringList lines{QStringLiteral("有 %1 個案件無法讀取，檔案維持原樣、其他案件照常使用：").arg(damaged.size())};
        // Both values are filled in by a single call, so a "%2" inside a folder's name is not
        // taken for a placeholder.
        for (const DamagedCaseFile &d : damaged)
            lines << QStringLiteral("• %1：%2").arg(d.folder, d.message);
        auto *notice = makeLabel(lines.join(u'\n'), "notice-amber", this);
        notice->setObjectName(QStringLiteral("damagedCases"));
        notice->setWordWrap(true);
        notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_layout->addWidget(notice);
    }
    if (!store->conflictFiles().empty())
        m_layout->addWidget(makeConflictStrip(store->conflictFiles()));
    // With nothing to report the whole banner disappears, margins included.
    setVisible(m_layout->count() > 0);
    limitList();
}

// One conflict gets its button in the summary line and no list. Two or more get a button that
// opens and closes a list with one row per file.
QWidget *FolderBanner::makeConflictStrip(const std::vector<ConflictFile> &conflicts)
{
    auto *strip = new QFrame(this);
    m_strip = strip;
    strip->setObjectName(QStringLiteral("conflictNotice"));
    strip->setProperty("role", "notice-amber");
    auto *stripLayout = new QVBoxLayout(strip);
    setEmMargins(stripLayout, 0.75, 0.4, 0.5, 0.4);
    setEmSpacing(stripLayout, 0.4);
    auto *head = new QHBoxLayout();
    setEmSpacing(head, 0.5);
    QString summary = QStringLiteral("%1 個檔案有其他電腦的版本，需要你確認").arg(conflicts.size());
    if (conflicts.size() == 1)
        summary += QStringLiteral("：%1").arg(conflicts.front().original);
    auto *text = new ElidedLabel(summary, strip);
    text->setObjectName(QStringLiteral("conflictSummary"));
    text->setProperty("role", "small");
    // The label may be cut short on screen; a screen reader still gets the whole sentence.
    text->setAccessibleName(summary);
    head->addWidget(text, 1);
    const auto compareButton = [this](const ConflictFile &conflict, QWidget *parent) {
        auto *compare = new Button(QStringLiteral("比較並選擇…"), ButtonVariant::Secondary, parent);
        compare->setObjectName(QStringLiteral("compareConflict"));
        compare->setAccessibleName(QStringLiteral("比較並選擇：%1").arg(conflict.original));
        // The conflict is copied, as the list it comes from may have changed by the time of the
        // click. The banner is the opener rather than the button, which the next rebuild deletes.
        connect(compare, &QPushButton::clicked, this, [this, conflict] {
            openOnce(m_dialog, [&] { return new ConflictDialog(m_context.store, conflict, this); });
        });
        return compare;
    };
    stripLayout->addLayout(head);
    // Cleared for the case of a single conflict, where limitList must find no list to measure.
    m_list = nullptr;
    if (conflicts.size() == 1) {
        head->addWidget(compareButton(conflicts.front(), strip), 0, Qt::AlignVCenter);
        return strip;
    }

    auto *toggle = new Button(QString(), ButtonVariant::Secondary, strip);
    toggle->setObjectName(QStringLiteral("toggleConflictList"));
    head->addWidget(toggle, 0, Qt::AlignVCenter);
    auto *rows = new QWidget();
    rows->setObjectName(QStringLiteral("conflictList"));
    auto *grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(grid, 0.75, 0.25);
    grid->setColumnStretch(0, 1);
    int row = 0;
    for (const ConflictFile &conflict : conflicts) {
        auto *name = new ElidedLabel(QStringLiteral("%1（其他電腦的版本：%2）").arg(conflict.original, conflict.copy), rows);
        name->setObjectName(QStringLiteral("conflictFile"));
        name->setProperty("role", "small");
        name->setAccessibleName(name->fullText());
        grid->addWidget(name, row, 0);
        grid->addWidget(compareButton(conflict, rows), row, 1);
        ++row;
    }
    auto *list = new FittedScrollRegion(12, strip);
    list->setObjectName(QStringLiteral("conflictListRegion"));
    list->setContent(rows);
    m_list = list;
    stripLayout->addWidget(list);
    const auto show = [this, toggle, list](bool open) {
        m_listOpen = open;
        list->setVisible(open);
        toggle->setText(open ? QStringLiteral("收起清單") : QStringLiteral("查看清單"));
        toggle->setAccessibleName(open ? QStringLiteral("收起衝突檔案清單") : QStringLiteral("查看衝突檔案清單"));
    };
    // m_listOpen outlives the strip, so a rebuild after a store change does not close a list the
    // user had opened.
    show(m_listOpen);
    connect(toggle, &QPushButton::clicked, this, [this, show] {
        show(!m_listOpen);
        // Opening or closing the list adds or removes a gap in the strip, which changes the room
        // left for it.
        limitList();
    });
    return strip;
}

// Gives the list what remains of a quarter of the window's height after everything else in the
// banner. In a window 800 high that is 200. With outer margins of 12, a notice of 40, strip
// margins of 12, a summary line of 30, a gap of 6 above the open list and one of 8 between notice
// and strip, 108 are taken and 92 remain.
void FolderBanner::limitList()
{
    if (!m_list || !m_strip || !m_window->watched())
        return;
    // What the banner shows besides the list: margins, the summary line, other notices.
    // Measured item by item: a layout's hint lags behind a child just shown or hidden.
    const auto besidesIn = [](const QLayout *layout, const QWidget *skip) {
        const QMargins margins = layout->contentsMargins();
        int height = margins.top() + margins.bottom();
        int shown = 0;
        // Hidden items count as empty and add neither height nor spacing. The skipped widget is
        // left out too, so its gap has to be added separately below.
        for (int i = 0; i < layout->count(); ++i) {
            const QLayoutItem *item = layout->itemAt(i);
            if (item->widget() == skip || item->isEmpty())
                continue;
            height += item->sizeHint().height();
            ++shown;
        }
        return height + std::max(shown - 1, 0) * layout->spacing();
    };
    // isVisibleTo asks whether the list would show along with the banner, so the sum is right even
    // while the banner itself is still hidden.
    const int besides = besidesIn(m_layout, m_strip) + besidesIn(m_strip->layout(), m_list)
                        + (m_list->isVisibleTo(this) ? m_strip->layout()->spacing() : 0)
                        + (m_layout->count() > 1 ? m_layout->spacing() : 0);
    const int room = m_window->watched()->height() / 4 - besides;
    // At least one whole row stays reachable, scrolling, even in the smallest window.
    const auto *button = m_list->widget() ? m_list->widget()->findChild<QPushButton *>() : nullptr;
    const int row = button ? button->sizeHint().height() : 0;
    // `room` may be negative when the notices alone fill the quarter; the height of one compare
    // button is then the lower limit.
    m_list->setHeightLimit(std::max(room, row));
}

} // namespace corvane::ui
