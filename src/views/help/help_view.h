#pragma once

#include "views/kit/page.h"

class QLabel;
class QUrl;

namespace corvane::ui {

// 說明: the daily workflow, where the data lives, what goes over the network, what a
// phone can do, and how to reach support.
class HelpView : public Page {
    Q_OBJECT
public:
    explicit HelpView(const PageContext &context, QWidget *parent = nullptr);
    // Opens the support chat (also what the page's links do).
    void contactSupport();
    QWidget *initialFocus() const override;

private:
    void refresh();
    void open(const QUrl &url);
    QLabel *m_folder;
};

} // namespace corvane::ui
