/*
 * Shows one case as a fixed header above a single live tab, all working on one CaseDraft. The
 * draft's changed signal drives the page: it builds the editor the first time the case exists and
 * then refreshes the header. Until then the body stack shows its first page, which says the case
 * was not found. Switching tabs destroys the old tab widget, so state that must last belongs in
 * the draft or in this view. The button and the shortcut both save through save().
 */
#include "views/case/case_detail_view.h"

#include "model/industry.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "views/case/basic_info_tab.h"
#include "views/attachments/attachments_tab.h"
#include "views/attachments/thumbnails.h"
#include "views/case/notes_tab.h"
#include "views/items/items_tab.h"
#include "views/progress/progress_tab.h"
#include "views/quotes/catalog_picker.h"
#include "views/quotes/quote_tab.h"
#include "views/kit/conflict_panel.h"
#include "views/kit/elements.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvane::ui {

const QStringList &CaseDetailView::tabNames()
{
    // These strings are keys as well as labels. makeTab() and start() compare against them, and
    // rebuildTab() pairs name i with button i. An entry renamed here but not in makeTab() would
    // open the basic tab instead.
    static const QStringList names{QStringLiteral("基本資料"), QStringLiteral("項目"),       QStringLiteral("報價"),
                                   QStringLiteral("進度與下單"), QStringLiteral("照片與附件"), QStringLiteral("備註")};
    return names;
}

CaseDetailView::CaseDetailView(const PageContext &context, const QString &caseId, QWidget *parent)
    : Page(context, parent), m_draft(new CaseDraft(context.store, caseId, this)), m_tab(tabNames().first()),
      m_thumbnails(std::make_unique<ThumbnailCache>())
{
    setObjectName(QStringLiteral("caseDetail"));
    // Balanced by unwatchCase() in the destructor.
    context.store->watchCase(caseId);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget(this);
    layout->addWidget(m_body);

    auto *missing = new QWidget(m_body);
    auto *missingLayout = new QVBoxLayout(missing);
    usePageMargins(missingLayout);
    m_notFound = new EmptyState(QStringLiteral("找不到案件 %1。").arg(caseId), missing);
    m_notFound->setObjectName(QStringLiteral("caseNotFound"));
    missingLayout->addWidget(m_notFound);
    auto *toList = new Button(QStringLiteral("回清單"), ButtonVariant::Secondary, missing);
    toList->setObjectName(QStringLiteral("backToList"));
    connect(toList, &QPushButton::clicked, this, &Page::back);
    missingLayout->addWidget(toList, 0, Qt::AlignLeft);
    missingLayout->addStretch(1);
    // Added first, so it has index 0, which refreshHeader() uses to show it.
    m_body->addWidget(missing);

    // Ctrl+S (Cmd+S) anywhere in the window while the editor is shown.
    auto *saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setContext(Qt::WindowShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        // An open dialog holds edits of its own that are not in the working copy yet.
        if (!ModalDialog::openIn(window()))
            save();
    });

    // The m_editor test keeps build() to a single run. The header is refreshed either way, because
    // a case that has disappeared must switch the stack back to the not-found page.
    connect(m_draft, &CaseDraft::changed, this, [this] {
        if (m_draft->exists() && !m_editor)
            build(); // a reload brought the case
        refreshHeader();
    });
    // The draft may already have its case here, before any changed signal could reach the handler
    // above.
    if (m_draft->exists())
        build();
    refreshHeader();
}

void CaseDetailView::start(const PageStart &start)
{
    showTab(tabNames().contains(start.tab) ? start.tab : tabNames().first());
    // Dialogs for screenshots: the first item, a new item, the delete confirmation.
    if (start.dialog == u"item" || start.dialog == u"new-item") {
        showTab(QStringLiteral("項目"));
        // m_tabWidget is null until build() has run. The cast then gives null too, so a missing
        // case opens no dialog.
        if (auto *items = qobject_cast<ItemsTab *>(m_tabWidget)) {
            // A case without items opens a new one even when the first was asked for.
            if (start.dialog == u"item" && m_draft->exists() && !m_draft->working().windows.empty())
                items->openItem(0);
            else
                items->openNew();
        }
    } else if (start.dialog.startsWith(u"quote:")) {
        // One quote by its id: its editor when it is a draft, else its row.
        showTab(QStringLiteral("報價"));
        // This branch has to come before the next one, whose "quote" prefix matches as well.
        // section() keeps all that follows the first colon, so "quote:Q7" gives "Q7" and
        // "quote:a:b" gives "a:b".
        if (auto *quotes = qobject_cast<QuoteTab *>(m_tabWidget))
            quotes->showQuote(start.dialog.section(u':', 1).toStdString());
    } else if (start.dialog.startsWith(u"quote") || start.dialog == u"new-quote") {
        showTab(QStringLiteral("報價"));
        auto *quotes = qobject_cast<QuoteTab *>(m_tabWidget);
        if (!quotes || !m_draft->exists())
            return;
        const std::vector<Quote> none;
        // A case may carry no quote list at all. The empty vector then takes its place, and it
        // must live as long as this reference.
        const std::vector<Quote> &list = m_draft->working().quotes ? *m_draft->working().quotes : none;
        const auto draft = std::find_if(list.begin(), list.end(), [](const Quote &q) { return q.status == "draft"; });
        // Prints the first quote in the list whatever its status, and does nothing when there are
        // none.
        if (start.dialog == u"quote-print") {
            if (!list.empty())
                quotes->printQuote(list.front().id);
            return;
        }
        // "quote" and "quote-picker" edit the first draft quote. When no quote is a draft they
        // open a new one, just as "new-quote" does.
        if (start.dialog == u"new-quote" || draft == list.end())
            quotes->newQuote();
        else
            quotes->editQuote(draft->id);
        if (QuoteEditorDialog *editor = quotes->editor(); editor && start.dialog.startsWith(u"quote-picker")) {
            editor->openPicker();
            // "quote-picker:捲簾" shows the search for the text after the colon.
            const QString search = start.dialog.section(u':', 1);
            if (!search.isEmpty() && editor->picker())
                editor->picker()->searchField()->setText(search);
        }
    } else if (start.dialog == u"delete-case") {
        showTab(QStringLiteral("備註"));
        if (auto *notes = qobject_cast<NotesTab *>(m_tabWidget))
            notes->confirmDelete();
    }
}

bool CaseDetailView::settled() const
{
    // With no tab built the page counts as settled, so waiting for a missing case ends at once.
    // Otherwise the current tab decides.
    const auto *tab = qobject_cast<const CaseTab *>(m_tabWidget);
    return !tab || tab->settled();
}

CaseDetailView::~CaseDetailView()
{
    // The draft is a child of this view, so it is still alive here: Qt deletes children only after
    // this body has run and the members are gone.
    store()->unwatchCase(m_draft->caseId());
    // The tabs go first: their picture decoding stops before the cache's threads are
    // waited for.
    delete m_body;
}

// Empty both when the case is missing and when its customer id is not found. refreshHeader() puts
// a placeholder in the heading for that.
QString CaseDetailView::customerName() const
{
    if (!m_draft->exists())
        return {};
    const Customer *customer = store()->findCustomer(m_draft->working().customerId);
    return customer ? qs(customer->name) : QString();
}

// Creates the widgets that refreshHeader() uses without testing them one by one; it tests m_editor
// for them all. It needs an existing case and must not run twice, as a second run would add a
// second editor and append to m_tabButtons.
void CaseDetailView::build()
{
    m_editor = new QWidget(m_body);
    m_editor->setObjectName(QStringLiteral("caseEditor"));
    auto *layout = new QVBoxLayout(m_editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header stays put; the tab's content scrolls under it.
    auto *header = new QWidget(m_editor);
    auto *headerLayout = new QVBoxLayout(header);
    usePageMargins(headerLayout, 1.25, 0);
    setEmSpacing(headerLayout, 0.75);
    auto *top = new QHBoxLayout();
    setEmSpacing(top, 0.75);
    auto *back = new Button(QStringLiteral("← 案件清單"), ButtonVariant::Ghost, header);
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QPushButton::clicked, this, &CaseDetailView::goBack);
    top->addWidget(back, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(0);
    m_number = makeLabel(QString(), "caseNumber", header);
    m_number->setObjectName(QStringLiteral("caseNumber"));
    m_number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(m_number);
    // One line, cut with "…" and whole in its tooltip: wrapped, Chinese breaks mid-word.
    m_heading = new ElidedLabel(QString(), header);
    m_heading->setProperty("role", QStringLiteral("title"));
    m_heading->setObjectName(QStringLiteral("caseHeading"));
    titles->addWidget(m_heading);
    top->addLayout(titles, 1);

    m_status = new SelectInput(header);
    m_status->setObjectName(QStringLiteral("caseStatus"));
    m_status->setAccessibleName(QStringLiteral("案件狀態"));
    // Null when the store has no settings. The industry lookup below then gets an empty string.
    const Settings *settings = store()->settings() ? &*store()->settings() : nullptr;
    // The item's text is the label from the settings and its data is the status key. Code finds
    // and reads statuses by the data, so labels can change freely.
    for (const Label &status : caseStatuses())
        m_status->addItem(qs(statusLabel(status.key, settings)), QString::fromUtf8(status.key.data(), status.key.size()));
    // activated comes only from the user's choice, not from setCurrentIndex(), so the refresh in
    // refreshHeader() never patches the draft.
    connect(m_status, &QComboBox::activated, this, [this](int index) {
        const std::string status = u8s(m_status->itemData(index).toString());
        // The transition rule moves the sub-statuses too; the stored version stays the
        // one the copy was taken from.
        m_draft->patch([&](CaseRecord &r) {
            const std::string seen = r.updatedAt;
            r = changeStatus(r, status, m_draft->clock().timestamp());
            r.updatedAt = seen;
        });
    });
    top->addWidget(m_status, 0, Qt::AlignTop);
    m_save = new Button(QStringLiteral("儲存變更"), ButtonVariant::Primary, header);
    m_save->setObjectName(QStringLiteral("saveCase"));
    m_save->setToolTip(QStringLiteral("⌘S / Ctrl+S"));
    connect(m_save, &QPushButton::clicked, this, &CaseDetailView::save);
    top->addWidget(m_save, 0, Qt::AlignTop);
    headerLayout->addLayout(top);

    // Another computer saved this case while this one has unsaved edits: said at once,
    // not only when the save is refused.
    m_notices = new DraftNotices(QStringLiteral("此案件已被其他裝置修改"), "caseOutdated", header);
    m_notices->follow(m_draft, m_save);
    headerLayout->addWidget(m_notices);

    // The tab row scrolls sideways when the window is narrow.
    auto *tabScroll = new ScrollRegion(header);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *tabRow = new QWidget(tabScroll);
    tabRow->setObjectName(QStringLiteral("tabRow"));
    tabRow->setProperty("role", "tabRow");
    auto *tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
    const IndustryTemplate &industry = getIndustryTemplate(settings ? settings->industry : std::string());
    for (const QString &name : tabNames()) {
        // Only the visible text follows the industry. The object name and the click handler keep
        // the fixed name, since showTab() accepts nothing else.
        const QString text = name == u"項目" ? qs(industry.itemLabel) : name;
        auto *button = new Button(text, ButtonVariant::Ghost, tabRow);
        button->setProperty("role", "tab");
        button->setObjectName(QStringLiteral("tab-") + name);
        connect(button, &QPushButton::clicked, this, [this, name] { showTab(name); });
        tabLayout->addWidget(button);
        m_tabButtons.push_back(button);
    }
    tabLayout->addStretch(1);
    tabScroll->setWidget(tabRow);
    // Leaves room for the scroll bar even while it is hidden, so that it does not cover the
    // buttons when it appears. A row 36 pixels high with a bar of 14 gives 50.
    tabScroll->setFixedHeight(tabRow->sizeHint().height() + tabScroll->horizontalScrollBar()->sizeHint().height());
    headerLayout->addWidget(tabScroll);
    layout->addWidget(header);

    m_content = new ScrollRegion(m_editor);
    m_content->setObjectName(QStringLiteral("tabContent"));
    layout->addWidget(m_content, 1);
    m_body->addWidget(m_editor);
    m_body->setCurrentWidget(m_editor);
    // Comes last because it styles the tab buttons and fills m_content. It opens m_tab, which
    // start() or showTab() may have set before the case arrived.
    rebuildTab();
}

void CaseDetailView::refreshHeader()
{
    // An editor built earlier stays in the stack behind the not-found page, so a case that comes
    // back is shown again without a new build.
    if (!m_editor || !m_draft->exists()) {
        m_body->setCurrentIndex(0);
        return;
    }
    m_body->setCurrentWidget(m_editor);
    const CaseRecord &r = m_draft->working();
    const QString name = customerName();
    m_number->setText(qs(r.id));
    m_heading->setFullText((name.isEmpty() ? QStringLiteral("（未知客戶）") : name) + QStringLiteral("｜") + qs(r.title));
    m_heading->setAccessibleName(m_heading->fullText());
    // findData() gives -1 for a status that is not in the list, and the box then shows no
    // selection.
    const int statusIndex = m_status->findData(qs(r.status));
    if (statusIndex != m_status->currentIndex()) {
        const QSignalBlocker block(m_status);
        m_status->setCurrentIndex(statusIndex);
    }
    const bool dirty = m_draft->isDirty();
    m_notices->showDraft(*m_draft, MergedRecord::Case, store()->settings() ? &*store()->settings() : nullptr);
    m_save->setText(dirty ? QStringLiteral("儲存變更") : QStringLiteral("已儲存"));
    m_save->setAccessibleName(m_save->text());
    // save() tests the same two conditions itself, because the shortcut calls it without regard to
    // the button's state.
    m_save->setEnabled(dirty && !m_saving);
}

// An unknown name is ignored and the current tab stays. Before the editor exists the name is only
// remembered, for build() to open later. Naming the current tab builds it afresh.
void CaseDetailView::showTab(const QString &name)
{
    if (!tabNames().contains(name))
        return;
    m_tab = name;
    if (m_editor)
        rebuildTab();
}

CaseTab *CaseDetailView::makeTab(const QString &name)
{
    const Settings *settings = store()->settings() ? &*store()->settings() : nullptr;
    // The tabs borrow the draft and the thumbnail cache from this view and own neither, so every
    // tab must be gone before these two are.
    const TabContext tab{context(), m_draft, &getIndustryTemplate(settings ? settings->industry : std::string()), this,
                         m_thumbnails.get()};
    if (name == u"項目")
        return new ItemsTab(tab);
    if (name == u"報價")
        return new QuoteTab(tab);
    if (name == u"進度與下單")
        return new ProgressTab(tab);
    if (name == u"照片與附件")
        return new AttachmentsTab(tab);
    if (name == u"備註") {
        auto *notes = new NotesTab(tab);
        // Once the case is deleted there is nothing left to show, so the page is left through the
        // same signal as the back button.
        connect(notes, &NotesTab::deleted, this, &Page::back);
        return notes;
    }
    return new BasicInfoTab(tab); // 基本資料: showTab takes no other name
}

void CaseDetailView::rebuildTab()
{
    // Switching tabs builds the tab afresh; the working copy stays as it is.
    for (size_t i = 0; i < m_tabButtons.size(); ++i) {
        // Exactly one button matches, as m_tab always holds one of the tab names.
        const bool current = tabNames()[static_cast<int>(i)] == m_tab;
        setStyleProperty(m_tabButtons[i], "active", current);
        markCurrent(m_tabButtons[i], current, QStringLiteral("目前分頁"));
        // Uses the button's text rather than the name, so the title carries the industry's own
        // word for items.
        if (current && m_draft && m_draft->exists())
            announceTitle(window(), QStringLiteral("案件 ") + m_draft->caseId() + u' ' + m_tabButtons[i]->text());
    }
    QWidget *next = makeTab(m_tab);
    // Gives the tab its page margins inside the scrolling region. The layout makes the tab a child
    // of the holder, so deleting the holder takes the tab with it.
    auto *holder = new QWidget();
    auto *holderLayout = new QVBoxLayout(holder);
    usePageMargins(holderLayout, 1, 1.25);
    holderLayout->addWidget(next);
    holderLayout->addStretch(0);
    m_content->setWidget(holder); // deletes the previous tab
    // Must follow setWidget() directly: until this line the pointer still names the tab that was
    // just destroyed, and start() and settled() read it.
    m_tabWidget = next;
}

bool CaseDetailView::save()
{
    // The m_saving test turns away a second press while a save is running. False therefore means
    // that nothing was stored, not that an error occurred.
    if (m_saving || !m_draft->isDirty())
        return false;
    // A save pressed as the other computer's version came in must not pass over it unseen.
    if (!confirmOverwrite(m_draft->conflicts().size()))
        return false;
    bool saved = false;
    // refreshHeader() is passed as the update step so that the save button can follow m_saving.
    // Success needs both answers: the result for the run itself, and saved for what the draft
    // reported. saved starts false, so a run that breaks off early does not count.
    const auto result = runWhileBusy(this, m_saving, [this] { refreshHeader(); }, [&] { saved = m_draft->save(); });
    if (result && saved)
        store()->notify(QStringLiteral("已儲存"));
    return result && saved;
}

void CaseDetailView::goBack()
{
    emit back(); // the way out asks about unsaved edits
}

bool CaseDetailView::hasUnsavedChanges() const
{
    return m_draft->isDirty();
}

} // namespace corvane::ui
