#pragma once

#include <QWidget>

class QVBoxLayout;

namespace corvane {
class AppStore;
}

namespace corvane::ui {

// The store's notices, stacked at the bottom right above everything; clicks pass through.
class NoticeList : public QWidget {
    Q_OBJECT
public:
    NoticeList(AppStore *store, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void place();

    AppStore *m_store;
    QVBoxLayout *m_layout;
};

} // namespace corvane::ui
