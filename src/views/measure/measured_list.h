#pragma once

#include "model/records.h"

#include <QFrame>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace corvane::ui {

// "已量清單": the windows of the case measured so far, each with 修改 and 刪除.
class MeasuredList : public QFrame {
    Q_OBJECT
public:
    explicit MeasuredList(QWidget *parent = nullptr);

    // `editing`: the window whose row is marked; `busy`: the buttons wait.
    void show(const std::vector<WindowItem> &windows, const std::optional<std::string> &editing, bool busy);

signals:
    void editRequested(const std::string &windowId);
    void deleteRequested(const std::string &windowId);

private:
    QLabel *m_summary;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
};

} // namespace corvane::ui
