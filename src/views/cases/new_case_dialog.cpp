/*
 * Two forms that open a case: a dialog with an existing or a new customer, and a short on-site
 * form that looks for a matching customer itself. Both follow the same path: input changes call
 * updateState(), which decides whether the create button is enabled, and create() does its store
 * work inside runWhileBusy(), which is given the busy mark and a callback to updateState(). A new
 * customer is stored first because the case needs its id. created() is emitted with the new case's
 * id only if that work returned one.
 */
#include "views/cases/new_case_dialog.h"

#include "model/industry.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace corvane::ui {


// A customer "A" gives "A 窗簾" under the curtain template and "A 工程" under any other. The hint
// below the title field spells out the same choice and has to change together with this.
QString NewCaseDialog::defaultTitle(const QString &customerName, const std::string &industry)
{
    const bool curtain = getIndustryTemplate(industry).id == "curtain";
    return customerName + (curtain ? QStringLiteral(" 窗簾") : QStringLiteral(" 工程"));
}

NewCaseDialog::NewCaseDialog(AppStore *store, QWidget *opener)
    : ModalDialog(opener, QStringLiteral("新增案件")), m_store(store)
{
    setObjectName(QStringLiteral("newCaseDialog"));
    const std::string industry = store->settings() ? store->settings()->industry : std::string();
    const IndustryTemplate &t = getIndustryTemplate(industry);

    m_customer = new SelectInput();
    m_customer->setObjectName(QStringLiteral("customer"));
    // The new-customer entry must stay at index 0: updateState(), initialFocus() and create()
    // recognise it by that index, not by its empty data. The customers after it carry their id as
    // data.
    m_customer->addItem(QStringLiteral("＋ 新客戶"), QString());
    // The phone number, where there is one, tells customers of the same name apart.
    for (const Customer &c : store->customers())
        m_customer->addItem(c.phone.empty() ? qs(c.name) : qs(c.name) + QStringLiteral("（") + qs(c.phone) + QStringLiteral("）"),
                            qs(c.id));
    body()->addWidget(new LabeledField(QStringLiteral("客戶"), m_customer));

    m_newCustomer = new QWidget();
    auto *pair = new QHBoxLayout(m_newCustomer);
    pair->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(pair, 0.75);
    m_name = new TextInput();
    m_name->setObjectName(QStringLiteral("customerName"));
    pair->addWidget(new LabeledField(QStringLiteral("客戶姓名"), m_name));
    m_phone = new TextInput();
    m_phone->setObjectName(QStringLiteral("customerPhone"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    pair->addWidget(new LabeledField(QStringLiteral("電話"), m_phone));
    body()->addWidget(m_newCustomer);

    m_title = new TextInput();
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setPlaceholderText(qs(t.examples.caseTitle));
    body()->addWidget(new LabeledField(QStringLiteral("案名"), m_title,
                                       QStringLiteral("留空會用「客戶姓名 %1」")
                                           .arg(t.id == "curtain" ? QStringLiteral("窗簾") : QStringLiteral("工程"))));
    m_address = new TextInput();
    m_address->setObjectName(QStringLiteral("address"));
    body()->addWidget(new LabeledField(QStringLiteral("施工地址"), m_address));

    const std::vector<std::string> assignees = store->settings() ? store->settings()->assignees
                                                                  : std::vector<std::string>{};
    // Exactly one of the two assignee fields is made, and the other pointer stays null. create()
    // uses that to know which one to read.
    if (!assignees.empty()) {
        m_assigneeChoice = new SelectInput();
        m_assigneeChoice->setObjectName(QStringLiteral("assignee"));
        m_assigneeChoice->addItem(QStringLiteral("未指定"), QString());
        for (const std::string &a : assignees)
            m_assigneeChoice->addItem(qs(a), qs(a));
        // Preselects the first assignee of the settings. Index 0 is the unassigned entry, and
        // index 1 exists because the list is not empty here.
        m_assigneeChoice->setCurrentIndex(1);
        body()->addWidget(new LabeledField(QStringLiteral("負責人"), m_assigneeChoice));
    } else {
        m_assigneeText = new TextInput();
        m_assigneeText->setObjectName(QStringLiteral("assignee"));
        m_assigneeText->setPlaceholderText(QStringLiteral("可在設定頁建立負責人清單"));
        body()->addWidget(new LabeledField(QStringLiteral("負責人"), m_assigneeText));
    }

    addCancelButton();
    m_create = addFooterButton(QStringLiteral("建立案件"), ButtonVariant::Primary, "createCase");
    connect(m_create, &QPushButton::clicked, this, &NewCaseDialog::create);
    addFooterWidget(m_create);

    // Connected after the customers are filled in: the first addItem() changes the current index,
    // and updateState() would then use m_create before it is set. The call below sets the first
    // state.
    connect(m_customer, &QComboBox::currentIndexChanged, this, &NewCaseDialog::updateState);
    connect(m_name, &QLineEdit::textChanged, this, &NewCaseDialog::updateState);
    updateState();
}

// With a new customer the name is the one input that must be typed, so the focus goes there;
// otherwise the name field is hidden and the customer choice takes it.
QWidget *NewCaseDialog::initialFocus() const
{
    return m_customer->currentIndex() == 0 ? static_cast<QWidget *>(m_name) : m_customer;
}

// The name counts only for a new customer, and a name of nothing but spaces counts as empty. For
// an existing customer the button is on unless a save is running. Hidden fields keep their text,
// so switching back to a new customer brings it back.
void NewCaseDialog::updateState()
{
    const bool newCustomer = m_customer->currentIndex() == 0;
    m_newCustomer->setVisible(newCustomer);
    m_create->setEnabled(!m_busy && (!newCustomer || !m_name->text().trimmed().isEmpty()));
}

void NewCaseDialog::create()
{
    const bool newCustomer = m_customer->currentIndex() == 0;
    // Repeats the button's conditions, so a call arriving by another way cannot start a second
    // save or store a customer without a name.
    if (m_busy || (newCustomer && m_name->text().trimmed().isEmpty()))
        return;
    const auto id = runWhileBusy(this, m_busy, [this] { updateState(); }, [&] {
        std::string customerId;
        QString customerName;
        if (newCustomer) {
            Customer c = makeCustomer(u8s(m_name->text().trimmed()), m_store->clock().timestamp());
            c.phone = u8s(m_phone->text().trimmed());
            const Customer saved = m_store->upsertCustomer(c);
            customerId = saved.id;
            // Taken from the stored customer, not from the field, so the default title matches
            // what was saved.
            customerName = qs(saved.name);
        } else {
            customerId = u8s(m_customer->currentData().toString());
            // The name is looked up only for the default title; the case itself refers to the
            // customer by id.
            for (const Customer &c : m_store->customers())
                if (c.id == customerId) {
                    customerName = qs(c.name);
                    break;
                }
        }
        const QString typed = m_title->text().trimmed();
        const std::string industry = m_store->settings() ? m_store->settings()->industry : std::string();
        // The title is trimmed first, so one made of spaces also falls back to the default.
        const QString title = typed.isEmpty() ? defaultTitle(customerName, industry) : typed;
        const QString assignee = m_assigneeChoice ? m_assigneeChoice->currentData().toString() : m_assigneeText->text();
        return qs(m_store->createCase(customerId, u8s(title), u8s(m_address->text().trimmed()), u8s(assignee)).record->id);
    });
    if (id)
        emit created(*id);
}

QuickCaseForm::QuickCaseForm(AppStore *store, std::string assignee, QWidget *parent)
    : QWidget(parent), m_store(store), m_assignee(std::move(assignee))
{
    setObjectName(QStringLiteral("quickCaseForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 0.75);
    auto *pair = new QHBoxLayout();
    setEmSpacing(pair, 0.75);
    m_name = new TextInput(this);
    m_name->setObjectName(QStringLiteral("customerName"));
    pair->addWidget(new LabeledField(QStringLiteral("客戶姓名"), m_name));
    m_phone = new TextInput(this);
    m_phone->setObjectName(QStringLiteral("customerPhone"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    pair->addWidget(new LabeledField(QStringLiteral("電話"), m_phone));
    layout->addLayout(pair);
    m_address = new TextInput(this);
    m_address->setObjectName(QStringLiteral("address"));
    layout->addWidget(new LabeledField(QStringLiteral("施工地址"), m_address));
    m_create = new Button(QStringLiteral("建立案件並開始丈量"), ButtonVariant::Primary, this);
    m_create->setObjectName(QStringLiteral("createCase"));
    connect(m_create, &QPushButton::clicked, this, &QuickCaseForm::create);
    layout->addWidget(m_create, 0, Qt::AlignLeft);
    // Only the name is watched, since phone and address may stay empty. m_create exists by now,
    // which updateState() relies on.
    connect(m_name, &QLineEdit::textChanged, this, &QuickCaseForm::updateState);
    updateState();
    m_name->setFocus();
}

// While a save runs, the button shows the progress text and the three fields are locked, so the
// input cannot change under the save. When m_busy is cleared, the same call brings everything
// back, which is why it has to run at both ends.
void QuickCaseForm::updateState()
{
    m_create->setText(m_busy ? QStringLiteral("建立中…") : QStringLiteral("建立案件並開始丈量"));
    m_create->setEnabled(!m_busy && !m_name->text().trimmed().isEmpty());
    for (QLineEdit *field : {m_name, m_phone, m_address})
        field->setEnabled(!m_busy);
}

void QuickCaseForm::create()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty() || m_busy)
        return;
    const auto id = runWhileBusy(this, m_busy, [this] { updateState(); }, [&] {
        const std::string wantedName = u8s(name);
        const std::string phone = u8s(m_phone->text().trimmed());
        const std::string address = u8s(m_address->text().trimmed());
        std::optional<Customer> customer;
        // Trimmed input is compared exactly: "12 34" and "1234" are different phones and lead to
        // two customers. Two empty phones are equal, so the same name without a phone reuses the
        // stored customer. The first match wins.
        for (const Customer &c : m_store->customers())
            if (c.name == wantedName && c.phone == phone) {
                customer = c;
                break;
            }
        if (!customer) {
            // Only a fresh customer gets the address typed here. A reused one keeps its own, and
            // the typed address goes to the case alone.
            Customer fresh = makeCustomer(wantedName, m_store->clock().timestamp());
            fresh.phone = phone;
            fresh.address = address;
            customer = m_store->upsertCustomer(fresh);
        }
        // This form always uses the curtain title, whatever industry the settings name, unlike
        // defaultTitle().
        return qs(m_store->createCase(customer->id, customer->name + " 窗簾", address, m_assignee).record->id);
    });
    if (id)
        emit created(*id);
}

} // namespace corvane::ui
