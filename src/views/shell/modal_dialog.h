#pragma once

#include <QWidget>

class QVBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace corvane::ui {

// A dialog drawn inside the window: a 30 % black backdrop over everything and a centred
// white panel. Only the "✕" and a press on the backdrop itself close it (closeRequested);
// the owner decides what closing means.
class ModalDialog : public QWidget {
    Q_OBJECT
public:
    ModalDialog(QWidget *window, const QString &title, bool wide = false);

    QVBoxLayout *body() const { return m_body; }
    // Buttons added here sit in the footer row, aligned right.
    void addFooterWidget(QWidget *widget);
    void setTitle(const QString &title);

    // Shows the dialog over the whole window, keeping the notices above it.
    void open();

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPanel();

    QWidget *m_panel;
    QLabel *m_title;
    QVBoxLayout *m_body;
    QWidget *m_footer;
    QHBoxLayout *m_footerLayout;
    bool m_wide;
};

} // namespace corvane::ui
