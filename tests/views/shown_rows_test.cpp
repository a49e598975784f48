// The list screens' rows follow a changed list row by row: what was removed goes, what was
// added comes, what stayed keeps its index, and the signals always agree with the rows.
#include "views/kit/data_table.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace corvane::ui;

namespace {

// A one-column model over a list of strings in which a row's text is also its key. Two equal names
// would share one key and could not be told apart, so callers pass distinct names.
class Names : public ShownRowsModel {
public:
    Names() : ShownRowsModel({QStringLiteral("名稱")}) {}
    void show(std::vector<QString> names)
    {
        // Position i is shown at row i, so a change of order comes from the names themselves and
        // not from this list. It is sized before names is moved from.
        std::vector<size_t> shown(names.size());
        for (size_t i = 0; i < shown.size(); ++i)
            shown[i] = i;
        // The new names go in inside the callback, so the base class decides when rowKey() stops
        // answering from the old ones. The lambda holds names by reference and has to run before
        // show() returns.
        showRows(std::move(shown), [&] { m_names = std::move(names); });
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_names.at(positionOf(index))) : QVariant();
    }

protected:
    QString rowKey(size_t position) const override { return m_names.at(position); }

private:
    std::vector<QString> m_names;
};

std::vector<QString> rows(const Names &model)
{
    std::vector<QString> shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.push_back(model.index(row, 0).data().toString());
    return shown;
}

} // namespace

TEST(ShownRows, AnyChangeOfTheListIsFollowedRowByRow)
{
    Names model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The seed is fixed, so a failing step can be run again.
    std::mt19937 random(20261217);
    std::vector<QString> names;
    // It counts up and no number is used twice, which keeps the keys distinct even after removals.
    int next = 0;
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    for (int step = 0; step < 500; ++step) {
        SCOPED_TRACE(step);
        std::vector<QString> changed = names;
        const int op = static_cast<int>(random() % 5);
        if (op == 0 || changed.empty()) {
            // Adds one to four names. The modulus is size + 1, so the end is a possible place and
            // an empty list does not divide by zero.
            for (int n = static_cast<int>(random() % 4) + 1; n > 0; --n)
                changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(random() % (changed.size() + 1)),
                               QString::number(++next));
        } else if (op == 1) {
            // Removes one to three names and stops once the list is empty, where the modulus would
            // be zero.
            for (int n = static_cast<int>(random() % 3) + 1; n > 0 && !changed.empty(); --n)
                changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(random() % changed.size()));
        } else if (op == 2) {
            std::shuffle(changed.begin(), changed.end(), random);
        } else if (op == 3 && changed.size() > 1) {
            // One moves to the top, as a saved case does.
            const auto from = changed.begin() + static_cast<std::ptrdiff_t>(random() % changed.size());
            // With a, b, c, d and from at c, this gives c, a, b, d.
            std::rotate(changed.begin(), from, from + 1);
        } else {
            // A one-row list that drew op 3 also ends up here.
            changed = {QString::number(++next)}; // everything replaced
        }
        // A persistent index on a row that stays must follow its row.
        std::optional<QString> followed;
        QPersistentModelIndex held;
        if (!names.empty()) {
            const int row = static_cast<int>(random() % names.size());
            // A removed row has nothing to follow, so held stays invalid and only the rows are
            // compared.
            if (std::find(changed.begin(), changed.end(), names[static_cast<size_t>(row)]) != changed.end()) {
                followed = names[static_cast<size_t>(row)];
                held = model.index(row, 0);
            }
        }
        const int resetsBefore = resets;
        model.show(changed);
        ASSERT_EQ(rows(model), changed);
        if (followed) {
            ASSERT_TRUE(held.isValid());
            EXPECT_EQ(held.data().toString(), *followed);
            EXPECT_EQ(resets, resetsBefore); // kept rows are never all shown again
        }
        names = changed;
    }
}
