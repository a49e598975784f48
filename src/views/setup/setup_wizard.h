#pragma once

#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace corvane {
class AppStore;
}

#include "views/kit/page.h"

namespace corvane::ui {

class Button;

// First-run setup: from choosing the data folder to its first settings, in six steps.
// Everything typed stays in memory until the last step. The shell shows it instead of
// the main frame while no initialised folder is open; it scrolls by itself.
class SetupWizard : public Page {
    Q_OBJECT
public:
    // `startStep` (2 to 6) lets a screenshot show a later step of an open folder.
    SetupWizard(const PageContext &context, int startStep = 0, QWidget *parent = nullptr);

    bool wantsOuterScroll() const override { return false; }
    int shownStep() const;
    void goToStep(int step);

    // What the company step wrote as prefix after rewriting.
    static QString cleanPrefix(const QString &typed);
    // The summary line of the last step for the current entries.
    QString settingsSummary() const;

private:
    void refresh();
    void buildFolderStep(QWidget *page);
    void buildCompanyStep(QWidget *page);
    void buildIndustryStep(QWidget *page);
    void buildStagesStep(QWidget *page);
    void buildPeopleStep(QWidget *page);
    void buildDoneStep(QWidget *page);
    void chooseIndustry(const std::string &id);
    void pickLogo();
    void setLogo(const std::optional<QByteArray> &bytes);
    void create();
    std::vector<std::string> lines(const QPlainTextEdit *edit) const;

    AppStore *m_store;
    Services *m_services;
    int m_step = 1;
    int m_lastShownStep = 0;
    bool m_busy = false;

    // entries
    std::optional<QByteArray> m_logoBytes;
    std::string m_industry = "curtain";
    std::map<std::string, QString> m_stageLabels;
    std::vector<std::string> m_hidden;

    // widgets
    QWidget *m_stepRow;
    QStackedWidget *m_stepStack;
    QHBoxLayout *m_stepRowLayout;
    std::vector<QWidget *> m_pages; // one per step; only the current one is shown
    QLabel *m_folderPath = nullptr;
    QLineEdit *m_company = nullptr;
    QLineEdit *m_prefix = nullptr;
    QLabel *m_logoPreview = nullptr;
    Button *m_removeLogo = nullptr;
    std::map<std::string, QWidget *> m_industryCards;
    std::map<std::string, QLineEdit *> m_stageInputs;
    std::map<std::string, QCheckBox *> m_hideBoxes;
    QPlainTextEdit *m_staff = nullptr;
    QPlainTextEdit *m_factories = nullptr;
    QLabel *m_summaryIntro = nullptr;
    QLabel *m_summary = nullptr;
    Button *m_changeFolder = nullptr;
    Button *m_back = nullptr;
    Button *m_next = nullptr;
    Button *m_create = nullptr;
};

} // namespace corvane::ui
