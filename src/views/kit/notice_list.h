#pragma once

#include <QWidget>

class QVBoxLayout;

namespace corvane {
class AppStore;
}

namespace corvane::ui {

// The store's notices, stacked at the bottom right above everything; clicks pass through.
// Over an open dialog they stand above its footer, never on its buttons.
class NoticeList : public QWidget {
    Q_OBJECT
public:
    NoticeList(AppStore *store, QWidget *window);
    // Puts the list where it belongs now (a dialog opened or went).
    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    AppStore *m_store;
    QVBoxLayout *m_layout;
};

} // namespace corvane::ui
