#pragma once

#include "model/records.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/page.h"

#include <QPointer>

#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace corvane::ui {

class SelectInput;

// One factory's order sheet over several cases' open lines (the week's order): the
// factory chosen, then the open cases with open lines for it, all ticked at first.
class FactoryOrderDialog : public ModalDialog {
    Q_OBJECT
public:
    FactoryOrderDialog(const PageContext &context, QWidget *opener);

    SelectInput *factoryChoice() const { return m_factory; }
    const std::vector<QCheckBox *> &caseBoxes() const { return m_boxes; }
    // Builds the chosen cases' sheet and shows it over the window; the dialog goes.
    void makeSheet();

private:
    void showCases();

    PageContext m_context;
    QPointer<QWidget> m_openerView; // the sheet belongs to the same screen
    SelectInput *m_factory;
    QVBoxLayout *m_caseList;
    QLabel *m_empty;
    Button *m_make;
    std::vector<QCheckBox *> m_boxes;
};

// The factories with open lines in cases not closed or cancelled: the settings' list
// first, in its order, then the others as first met.
std::vector<std::string> factoriesWithOpenLines(const std::vector<CaseEntry> &cases, const Settings *settings);
// Whether a case still takes part in ordering (not closed, not cancelled).
bool caseIsOpen(const CaseRecord &record);

// Marks the printed lines of each case ordered, each case through its own guarded save;
// says which cases were refused. `done` remembers the cases stored already, so a second
// try stores only the rest.
bool markCasesOrdered(AppStore &store, const std::map<std::string, CaseRecord> &printed,
                      const std::vector<std::pair<std::string, std::vector<std::string>>> &lines,
                      std::vector<std::string> &done);

} // namespace corvane::ui
