/*
 * Shows a case's basic fields for editing, under a card that sums up its customer and dates. The
 * constructor builds the widgets and connects each field to patch(), which changes the case
 * record; load() goes the other way and fills the fields from working(). The fields listen to
 * signals for user edits, so filling them does not write back to the record. A change of the draft
 * refreshes the card through refreshSummary(), which load() also calls at its end.
 */
#include "views/case/basic_info_tab.h"

#include "views/kit/number_field.h"

#include "model/industry.h"
#include "model/json.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace corvane::ui {

BasicInfoTab::BasicInfoTab(const TabContext &context, QWidget *parent) : CaseTab(context, parent)
{
    setObjectName(QStringLiteral("basicInfoTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 1);

    auto *card = new QFrame(this);
    card->setProperty("role", "card");
    auto *cardLayout = new QVBoxLayout(card);
    setEmMargins(cardLayout, 1, 0.75, 1, 0.75);
    setEmSpacing(cardLayout, 0.25);
    m_customer = makeLabel(QString(), "strong", card);
    m_customer->setObjectName(QStringLiteral("summaryCustomer"));
    cardLayout->addWidget(m_customer);
    m_details = makeLabel(QString(), "muted", card);
    m_details->setObjectName(QStringLiteral("summaryDetails"));
    m_details->setWordWrap(true);
    cardLayout->addWidget(m_details);
    layout->addWidget(card);

    auto *grid = new QGridLayout();
    setEmSpacing(grid, 1, 0.9);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Makes a text field with an object name; the caller connects it and places it in the grid.
    const auto text = [this](const char *name) {
        auto *field = new TextInput(this);
        field->setObjectName(QString::fromLatin1(name));
        return field;
    };
    m_title = text("title");
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &v) { patch([&](CaseRecord &r) { r.title = u8s(v); }); });
    grid->addWidget(new LabeledField(QStringLiteral("案名"), m_title), 0, 0);

    // Without settings, or with no names in them, the assignee is typed freely instead of chosen.
    // The decision is made once, here, and only one of the two widgets is created, which is why
    // load() tests each pointer before using it.
    const std::vector<std::string> assignees = store()->settings() ? store()->settings()->assignees : std::vector<std::string>{};
    QWidget *assignee = nullptr;
    if (!assignees.empty()) {
        m_assigneeChoice = new SelectInput(this);
        m_assigneeChoice->setObjectName(QStringLiteral("assignee"));
        // Item 0 carries an empty name as its data, so picking it clears the assignee. load()
        // relies on it staying first.
        m_assigneeChoice->addItem(QStringLiteral("未指定"), QString());
        for (const std::string &a : assignees)
            m_assigneeChoice->addItem(qs(a), qs(a));
        // activated fires only for a choice by the user, not for setCurrentIndex in load(). The
        // value comes from the item's data rather than its text, because an entry added by load()
        // has a note appended to its text.
        connect(m_assigneeChoice, &QComboBox::activated, this, [this](int index) {
            const std::string value = u8s(m_assigneeChoice->itemData(index).toString());
            patch([&](CaseRecord &r) { r.assignedTo = value; });
        });
        assignee = m_assigneeChoice;
    } else {
        m_assigneeText = text("assignee");
        connect(m_assigneeText, &QLineEdit::textEdited, this,
                [this](const QString &v) { patch([&](CaseRecord &r) { r.assignedTo = u8s(v); }); });
        assignee = m_assigneeText;
    }
    grid->addWidget(new LabeledField(QStringLiteral("負責人"), assignee), 0, 1);

    m_address = text("address");
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString &v) { patch([&](CaseRecord &r) { r.address = u8s(v); }); });
    grid->addWidget(new LabeledField(QStringLiteral("施工地址"), m_address), 1, 0, 1, 2);

    // Amounts as the model reads them; an emptied field stores no value at all.
    m_budget = new NumberField(this);
    m_budget->setObjectName(QStringLiteral("budget"));
    connect(m_budget, &NumberField::valueEdited, this,
            [this](std::optional<double> v) { patch([&](CaseRecord &r) { r.budget = v; }); });
    grid->addWidget(new LabeledField(QStringLiteral("預算（元）"), m_budget), 2, 0);
    m_quoted = new NumberField(this);
    m_quoted->setObjectName(QStringLiteral("quotedAmount"));
    connect(m_quoted, &NumberField::valueEdited, this,
            [this](std::optional<double> v) { patch([&](CaseRecord &r) { r.quotedAmount = v; }); });
    grid->addWidget(new LabeledField(QStringLiteral("報價金額（元）"), m_quoted), 2, 1);

    m_next = text("nextAction");
    m_next->setPlaceholderText(qs(industry().examples.nextAction));
    connect(m_next, &QLineEdit::textEdited, this, [this](const QString &v) { patch([&](CaseRecord &r) { r.nextAction = u8s(v); }); });
    grid->addWidget(new LabeledField(QStringLiteral("下一步"), m_next, QStringLiteral("會顯示在清單與看板上")), 3, 0, 1, 2);
    layout->addLayout(grid);
    layout->addStretch(1);

    // This connection updates only the two labels of the card, so typing in a field does not reset
    // its text or cursor through it.
    connect(draft(), &CaseDraft::changed, this, &BasicInfoTab::refreshSummary);
    // Comes last because load() writes to the fields made above. A virtual call from the CaseTab
    // constructor could not have reached this class's load().
    loadAndFollow();
}

void BasicInfoTab::refreshSummary()
{
    if (!draft()->exists())
        return;
    const CaseRecord &r = working();
    // The customer may not be found; the name is then left blank and the phone reads as not filled
    // in, the same as for a customer without one.
    const Customer *customer = store()->findCustomer(r.customerId);
    m_customer->setText(QStringLiteral("客戶：") + (customer ? qs(customer->name) : QString()));
    const QString phone = customer && !customer->phone.empty() ? qs(customer->phone) : QStringLiteral("未填電話");
    m_details->setText(phone + QStringLiteral("｜建立於 ") + formatDisplayDate(qs(r.createdAt))
                       + QStringLiteral("｜更新於 ") + formatDisplayDate(qs(r.updatedAt)));
}

void BasicInfoTab::load()
{
    const CaseRecord &r = working();
    m_title->setText(qs(r.title));
    m_address->setText(qs(r.address));
    m_next->setText(qs(r.nextAction));
    m_budget->setValue(r.budget, true);
    m_quoted->setValue(r.quotedAmount, true);
    if (m_assigneeText)
        m_assigneeText->setText(qs(r.assignedTo));
    // Entries marked under UserRole + 1 were added by an earlier load and go first, so they do not
    // pile up from case to case. The loop runs backwards because removing an item shifts those
    // after it, and it stops before item 0.
    if (m_assigneeChoice) {
        // An assignee no longer on the list stays, shown as such, until another is picked.
        for (int i = m_assigneeChoice->count() - 1; i > 0; --i)
            if (m_assigneeChoice->itemData(i, Qt::UserRole + 1).toBool())
                m_assigneeChoice->removeItem(i);
        // With items 0 to 2 and a name not among them, findData gives -1 and the name is appended
        // as item 3 with the mark. If the next load has the name of item 1, item 3 is removed and
        // index 1 is selected.
        int index = m_assigneeChoice->findData(qs(r.assignedTo));
        if (index < 0) {
            m_assigneeChoice->addItem(qs(r.assignedTo) + QStringLiteral("（不在清單中）"), qs(r.assignedTo));
            index = m_assigneeChoice->count() - 1;
            m_assigneeChoice->setItemData(index, true, Qt::UserRole + 1);
        }
        m_assigneeChoice->setCurrentIndex(index);
    }
    refreshSummary();
}

} // namespace corvane::ui
