#pragma once
// Plain Qt widgets doing a screen's job over the same data. A screen of the program is
// read once into a list of its parts (each field, choice, box, button, label and list with
// the texts it shows); the peer builds a plain widget of the same kind for each part with
// the same texts, in a plain vertical layout. Parts the program draws itself (a sheet, a
// picture) have no peer part, so the peer is never heavier than the screen.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <vector>

namespace corvane::bench {

struct PlainPart {
    enum Kind { Line, Text, Choice, Check, Button, Label, List, Table } kind;
    QString text;
    QStringList items; // a choice's entries, a list's rows
    std::vector<QStringList> rows; // a table's rows
    int columns = 0;
    bool on = false; // a box ticked; a label wrapping its lines (as a long hint must)
};

struct PlainScreen {
    std::vector<PlainPart> parts;
    std::map<std::string, int> count() const
    {
        std::map<std::string, int> n;
        const char *names[] = {"line", "text", "choice", "check", "button", "label", "list", "table"};
        for (const PlainPart &p : parts)
            ++n[names[p.kind]];
        return n;
    }
};

namespace detail {

// Inside a list, a choice or a number box: its own inner parts, not the screen's.
inline bool insideCompound(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const QComboBox *>(p)
            || qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QPlainTextEdit *>(p)
            || qobject_cast<const QTextEdit *>(p))
            return true;
    return false;
}

} // namespace detail

// The parts of `root` that are shown (or would be, were `root` shown).
inline PlainScreen readScreen(const QWidget *root)
{
    PlainScreen screen;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (w->isHidden() || detail::insideCompound(w, root))
            continue;
        PlainPart part{PlainPart::Label, {}, {}, {}, 0, false};
        if (auto *e = qobject_cast<const QLineEdit *>(w)) {
            part = {PlainPart::Line, e->text()};
        } else if (auto *s = qobject_cast<const QAbstractSpinBox *>(w)) {
            part = {PlainPart::Line, s->text()};
        } else if (auto *t = qobject_cast<const QPlainTextEdit *>(w)) {
            part = {PlainPart::Text, t->toPlainText()};
        } else if (auto *t = qobject_cast<const QTextEdit *>(w)) {
            part = {PlainPart::Text, t->toPlainText()};
        } else if (auto *c = qobject_cast<const QComboBox *>(w)) {
            part = {PlainPart::Choice, c->currentText()};
            for (int i = 0; i < c->count(); ++i)
                part.items << c->itemText(i);
        } else if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) {
            auto *b = static_cast<const QAbstractButton *>(w);
            part = {PlainPart::Check, b->text()};
            part.on = b->isChecked();
        } else if (auto *b = qobject_cast<const QAbstractButton *>(w)) {
            part = {PlainPart::Button, b->text()};
        } else if (auto *l = qobject_cast<const QLabel *>(w)) {
            part = {PlainPart::Label, l->text()};
            part.on = l->wordWrap();
        } else if (auto *v = qobject_cast<const QAbstractItemView *>(w)) {
            const QAbstractItemModel *m = v->model();
            if (!m)
                continue;
            part.columns = m->columnCount();
            part.kind = part.columns > 1 ? PlainPart::Table : PlainPart::List;
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < part.columns; ++c)
                    row << m->index(r, c).data().toString();
                if (part.kind == PlainPart::List)
                    part.items << row.join(u'\n');
                else
                    part.rows.push_back(row);
            }
        } else {
            continue;
        }
        screen.parts.push_back(part);
    }
    return screen;
}

// The plain peer of a screen read by readScreen, in a scrolling page as the screen has.
inline QWidget *plainScreen(const PlainScreen &screen, QWidget *parent = nullptr)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    for (const PlainPart &p : screen.parts) {
        switch (p.kind) {
        case PlainPart::Line:
            layout->addWidget(new QLineEdit(p.text, page));
            break;
        case PlainPart::Text:
            layout->addWidget(new QPlainTextEdit(p.text, page));
            break;
        case PlainPart::Choice: {
            auto *c = new QComboBox(page);
            c->addItems(p.items);
            c->setCurrentText(p.text);
            layout->addWidget(c);
            break;
        }
        case PlainPart::Check: {
            auto *c = new QCheckBox(p.text, page);
            c->setChecked(p.on);
            layout->addWidget(c);
            break;
        }
        case PlainPart::Button:
            layout->addWidget(new QPushButton(p.text, page));
            break;
        case PlainPart::Label: {
            auto *l = new QLabel(p.text, page);
            l->setWordWrap(p.on);
            layout->addWidget(l);
            break;
        }
        case PlainPart::List:
            layout->addWidget(new QListWidget(page));
            static_cast<QListWidget *>(layout->itemAt(layout->count() - 1)->widget())->addItems(p.items);
            break;
        case PlainPart::Table: {
            auto *t = new QTableWidget(static_cast<int>(p.rows.size()), p.columns, page);
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < p.columns; ++c)
                    t->setItem(r, c, new QTableWidgetItem(p.rows[static_cast<size_t>(r)][c]));
            layout->addWidget(t);
            break;
        }
        }
    }
    layout->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

} // namespace corvane::bench
