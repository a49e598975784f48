#pragma once

#include <QWidget>

#include <functional>

class QScrollArea;
class QStackedLayout;

namespace corvane {

// The program's one window, empty until it is given its content; the content is
// swapped as the program moves from loading to setup to the main frame.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    void setContent(QWidget *content);
    // Asked before the window closes; closing stays undone when it says no.
    void setCloseGuard(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    QWidget *content() const { return m_content; }

private:
    // After the first frame: the first picture Qt reads makes it look through its plugins.
    void setIconOnce();

    QScrollArea *m_scroll;
    QStackedLayout *m_stack;
    QWidget *m_content = nullptr;
    std::function<bool()> m_mayClose;
    bool m_iconSet = false;
};

// The small grey line shown until the data folder has been read.
QWidget *makeLoadingLine(QWidget *parent = nullptr);

} // namespace corvane
