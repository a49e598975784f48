#pragma once

#include <QWidget>

class QStackedLayout;

namespace corvane {

// The program's one window. Its content is swapped as the program moves from
// loading to setup to the main frame.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

private:
    QStackedLayout *m_stack;
    QWidget *m_content = nullptr;
};

// The small grey line shown until the data folder has been read.
QWidget *makeLoadingLine(QWidget *parent = nullptr);

} // namespace corvane
