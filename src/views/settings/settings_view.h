#pragma once

#include "model/records.h"
#include "store/app_store.h"
#include "store/job.h"
#include "store/settings_draft.h"
#include "views/kit/page.h"

#include <QPointer>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QVBoxLayout;

namespace corvane::ui {

class Button;
class DraftNotices;
class NumberField;
class SelectInput;

// The settings page: where the data lives, this computer's text size, and the folder's
// settings on a working copy written by one "儲存設定"; the logo and the text size apply
// at once. It also hosts the update check and the import of old records.
class SettingsView : public Page {
    Q_OBJECT
public:
    explicit SettingsView(const PageContext &context, QWidget *parent = nullptr);

    const Settings &working() const { return m_draft->working(); }
    bool dirty() const;
    void save();
    // Reads the picked export and imports it off the window's thread.
    void importFile(const QString &path);
    bool importing() const { return m_importJob != nullptr; }
    QWidget *initialFocus() const override;
    bool hasUnsavedChanges() const override { return dirty(); }

private:
    void checkUpdate();
    void setUpdateBusy(bool busy);
    void build();
    void buildFolderCard(QVBoxLayout *layout);
    void buildDisplayCard(QVBoxLayout *layout);
    void buildCompanyCard(QVBoxLayout *layout);
    QWidget *buildLogoRow(QWidget *parent);
    void buildQuoteCard(QVBoxLayout *layout);
    void buildSigningCard(QVBoxLayout *layout);
    void buildStagesCard(QVBoxLayout *layout);
    void buildSaveRow(QVBoxLayout *layout);
    void buildUpdateCard(QVBoxLayout *layout);
    void buildImportCard(QVBoxLayout *layout);

    void storeLogo(const std::optional<QByteArray> &png);
    // The folder's place and logo, after every change of the store.
    void refreshFolder();
    // Shows the working copy in the fields; again whenever it is replaced.
    void load();
    void change(const std::function<void(Settings &)> &edit);
    void refreshSigning();
    void refreshSave();
    void showSkipped();

    SettingsDraft *m_draft = nullptr;
    DraftNotices *m_notices = nullptr;
    bool m_saving = false;
    QWidget *m_content = nullptr;
    QLabel *m_folder = nullptr;
    QList<Button *> m_fontButtons;
    QLineEdit *m_company = nullptr;
    QLineEdit *m_industry = nullptr;
    QLineEdit *m_prefix = nullptr;
    QLabel *m_logo = nullptr;
    Button *m_removeLogo = nullptr;
    QPlainTextEdit *m_staff = nullptr;
    QPlainTextEdit *m_factories = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_taxId = nullptr;
    QLineEdit *m_address = nullptr;
    QPlainTextEdit *m_bank = nullptr;
    QPlainTextEdit *m_terms = nullptr;
    SelectInput *m_tax = nullptr;
    NumberField *m_validDays = nullptr;
    SelectInput *m_billingRounding = nullptr;
    QCheckBox *m_orderSheetCustomer = nullptr;
    QWidget *m_signingOff = nullptr;
    QWidget *m_signingOn = nullptr;
    QLineEdit *m_signingUrl = nullptr;
    QLabel *m_signingKey = nullptr;
    QList<QLineEdit *> m_stageLabels;
    QList<QCheckBox *> m_stageHidden;
    Button *m_save = nullptr;
    Button *m_checkUpdate = nullptr;
    bool m_updateBusy = false;
    QProgressBar *m_importProgress = nullptr;
    QLabel *m_skipped = nullptr;
    std::optional<LegacyImportSummary> m_lastImport;
    QPointer<Job> m_importJob;
};

} // namespace corvane::ui
