/*
 * Checks how saved cases become dated schedule rows, and how the schedule screen shows them, opens
 * them, exports them and keeps them up to date. Most tests save cases to the repository, open the
 * application on a chosen day and then read the view's row lists, its table model and its labels.
 * The day comes from a manual clock shared by the fixture and the application, so a test can cross
 * midnight by moving it. Cases have to be saved and the clock set before the application opens.
 * The last test skips the application and calls the row builder directly.
 */
#include "storage/host_folder_storage.h"
#include "store/app_store.h"
#include "support/app_fixture.h"
#include "support/manual_clock.h"
#include "support/calendar_reader.h"
#include "views/schedule/schedule_list.h"
#include "views/schedule/schedule_view.h"
#include "views/frame/app_shell.h"
#include "views/kit/elements.h"
#include "views/frame/main_frame.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Holds the clock in a base class of its own because C++ builds bases in declaration order. Listed
// first in Plan, the clock exists before AppFixture receives its address and is destroyed after
// AppFixture. As an ordinary member of Plan it would be built too late and destroyed too early.
struct WithClock {
    corvane::test::ManualClock clock;
};

struct Plan : WithClock, corvane::test::AppFixture {
    std::string wang;
    explicit Plan(const std::string &industry = "curtain") : AppFixture({}, &clock)
    {
        initialize(industry);
        wang = addCustomer("王小明").id;
    }
    // Saves one case straight to the repository. Each strand has its own optional date and its own
    // status, so a test can finish one and leave the other open. The customer id is stored as
    // given, which lets a test name a customer that does not exist.
    void add(const char *id, const char *status, std::optional<std::string> measure, std::optional<std::string> install,
             const std::string &customer, const char *stamp, const char *measurementStatus = "scheduled",
             const char *installationStatus = "scheduled")
    {
        CaseRecord r = makeCaseRecord({.id = id, .customerId = customer, .title = "案", .address = "台北"},
                                      "2026-09-01T00:00:00.000Z");
        r.status = status;
        r.measurementDate = std::move(measure);
        r.installationDate = std::move(install);
        r.measurementStatus = measurementStatus;
        r.installationStatus = installationStatus;
        // Every case gets an installation time, even without an installation date, while no
        // measurement time is set. The tests rely on this difference for the missing-slot text and
        // for all-day calendar events.
        r.installationTime = "上午 9:00–12:00";
        repo.saveCase(r, "", std::nullopt, stamp);
    }
    // The screen on `today`, late in the evening on this computer's calendar.
    ui::ScheduleView *openSchedule(const QString &today)
    {
        // Two seconds before midnight, local time, is still the given day, so a date taken in the
        // wrong time zone or rounded up would show. It also lets a small clock step reach the next
        // day.
        clock.set(QDateTime(QDate::fromString(today, Qt::ISODate), QTime(23, 59, 58), Qt::LocalTime));
        open();
        app->shell()->setView({ui::ViewKind::Schedule, {}});
        // The cast gives null if the current page is not a schedule view.
        return qobject_cast<ui::ScheduleView *>(app->shell()->mainFrame()->currentPage());
    }
};

// Flattens rows to text such as "B:meas:2026-09-01", keeping their order, so one comparison covers
// case, strand, date and sorting.
std::vector<std::string> rowsOf(const std::vector<ui::ScheduleRow> &rows)
{
    std::vector<std::string> out;
    for (const ui::ScheduleRow &r : rows)
        out.push_back(r.caseId() + ":" + (r.measurement ? "meas" : "inst") + ":" + r.date());
    return out;
}

} // namespace

TEST(Schedule, SplitsAtTodayAndLeavesOutWhatIsDone)
{
    Plan p;
    p.add("A", "measurement-scheduled", "2026-09-20", std::nullopt, p.wang, "2026-09-01T00:00:05.000Z");
    // The customer id "nobody" matches no saved customer, which leads to the placeholder name
    // checked below. The two dates lie on either side of 20 September, so this case lands in both
    // lists.
    p.add("B", "installation-scheduled", "2026-09-01", "2026-09-25", "nobody", "2026-09-01T00:00:04.000Z");
    p.add("C", "closed", "2026-09-21", "2026-09-22", p.wang, "2026-09-01T00:00:03.000Z");
    p.add("D", "cancelled", "2026-09-21", std::nullopt, p.wang, "2026-09-01T00:00:02.000Z");
    // Only the measurement is completed, so the installation of the 19th still counts as overdue.
    p.add("E", "installation-scheduled", "2026-09-19", "2026-09-19", p.wang, "2026-09-01T00:00:01.000Z", "completed");
    p.add("F", "installed", std::nullopt, "2026-09-18", p.wang, "2026-09-01T00:00:00.000Z", "completed", "completed");
    ui::ScheduleView *view = p.openSchedule(QStringLiteral("2026-09-20"));
    const ui::Schedule &s = view->schedule();
    // A case dated today is upcoming; closed, cancelled and completed strands are gone; B has two rows.
    EXPECT_EQ(rowsOf(s.overdue), (std::vector<std::string>{"B:meas:2026-09-01", "E:inst:2026-09-19"}));
    EXPECT_EQ(rowsOf(s.upcoming), (std::vector<std::string>{"A:meas:2026-09-20", "B:inst:2026-09-25"}));
    EXPECT_EQ(*s.overdue[0].customerName, "（未知客戶）");

    auto *upcoming = view->findChild<ui::ScheduleTable *>(QStringLiteral("upcoming"));
    const QAbstractItemModel *model = upcoming->model();
    EXPECT_EQ(model->index(0, ui::ScheduleModel::Date).data().toString(), QStringLiteral("9/20（日）"));
    // Row 0 is A's measurement, which has no time, so the second line says that no slot was
    // entered. Row 1 is B's installation and shows its stored slot.
    EXPECT_EQ(model->index(0, ui::ScheduleModel::Date).data(ui::ScheduleModel::SecondLineRole).toString(),
              QStringLiteral("未填時段"));
    EXPECT_EQ(model->index(1, ui::ScheduleModel::Date).data(ui::ScheduleModel::SecondLineRole).toString(),
              QStringLiteral("上午 9:00–12:00"));
    EXPECT_EQ(model->index(0, ui::ScheduleModel::Kind).data().toString(), QStringLiteral("丈量"));
    EXPECT_EQ(model->index(0, ui::ScheduleModel::Kind).data(ui::ScheduleModel::ToneRole).toString(), QStringLiteral("amber"));
    EXPECT_EQ(model->index(1, ui::ScheduleModel::Kind).data(ui::ScheduleModel::ToneRole).toString(), QStringLiteral("green"));
    EXPECT_EQ(model->index(0, ui::ScheduleModel::Case).data().toString(), QStringLiteral("王小明｜案"));
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("overdueHeading"))->text(), QStringLiteral("已過期未完成（2）"));
    EXPECT_EQ(view->findChild<QPushButton *>(QStringLiteral("exportAll"))->text(), QStringLiteral("📅 匯出全部即將到來（2）"));

    // Choosing a row opens its case.
    upcoming->setFocus();
    // Row 1 is B's installation, so the Return key must lead to case B.
    upcoming->setCurrentIndex(model->index(1, 0));
    QTest::keyClick(upcoming, Qt::Key_Return);
    EXPECT_EQ(p.app->shell()->view(), (ui::ViewState{ui::ViewKind::Case, QStringLiteral("B")}));

    // Past midnight the same rows fall the other way, on a screen left open.
    Plan later;
    later.add("A", "measurement-scheduled", "2026-09-20", std::nullopt, later.wang, "2026-09-01T00:00:05.000Z");
    ui::ScheduleView *next = later.openSchedule(QStringLiteral("2026-09-20"));
    EXPECT_EQ(next->schedule().upcoming.size(), 1u);
    // The clock stood at 23:59:58 on the 20th, so this step moves it into the 21st. A's date is
    // then before today, and the row must change lists without the screen being reopened.
    later.clock.advance(4000);
    EXPECT_EQ(later.clock.today(), QDate(2026, 9, 21));
    EXPECT_EQ(next->schedule().overdue.size(), 1u);
    EXPECT_TRUE(next->schedule().upcoming.empty());
    auto *exportAll = next->findChild<QPushButton *>(QStringLiteral("exportAll"));
    EXPECT_FALSE(exportAll->isEnabled());
    EXPECT_EQ(exportAll->text(), QStringLiteral("📅 匯出全部即將到來（0）"));
    EXPECT_TRUE(next->findChild<ui::ScheduleTable *>(QStringLiteral("overdue"))->isVisible()); // overdue still shown
    // The empty notice depends on the upcoming list alone, so it appears even while an overdue row
    // is on screen.
    EXPECT_TRUE(next->findChild<ui::EmptyState *>(QStringLiteral("scheduleEmpty"))->isVisible());
}

TEST(Schedule, TheGenericTemplateNamesItsStrands)
{
    Plan p("generic");
    // Both dates are after the chosen today, so both rows are upcoming and date order puts the
    // measurement at row 0 and the installation at row 1.
    p.add("A", "measurement-scheduled", "2026-09-20", "2026-09-30", p.wang, "2026-09-01T00:00:05.000Z");
    ui::ScheduleView *view = p.openSchedule(QStringLiteral("2026-09-01"));
    const QAbstractItemModel *model = view->findChild<ui::ScheduleTable *>(QStringLiteral("upcoming"))->model();
    EXPECT_EQ(model->index(0, ui::ScheduleModel::Kind).data().toString(), QStringLiteral("勘場"));
    EXPECT_EQ(model->index(1, ui::ScheduleModel::Kind).data().toString(), QStringLiteral("施工與驗收"));
    // The lead joins the two strand names with 與, and the second name contains that character too,
    // so it appears twice.
    EXPECT_TRUE(view->findChild<QLabel *>(QStringLiteral("scheduleLead"))->text().startsWith(QStringLiteral("未結案案件的勘場與施工與驗收日期。")));
}

TEST(Schedule, CalendarFilesFromTheRowsAndFromExportAllReadBack)
{
    Plan p;
    p.add("A", "measurement-scheduled", "2026-09-20", "2026-12-31", p.wang, "2026-09-01T00:00:05.000Z");
    ui::ScheduleView *view = p.openSchedule(QStringLiteral("2026-09-01"));

    // One row: stored in the case folder and opened.
    view->exportRow(view->schedule().upcoming[1]);
    // Stops the test here if nothing was opened, since the next lines index the first path.
    ASSERT_EQ(p.services.openedPaths.size(), 1);
    EXPECT_TRUE(p.services.openedPaths[0].endsWith(QStringLiteral("/cases/A/attachments/A_安裝.ics")));
    const QJsonObject one = corvane::test::readCalendarFile(p.services.openedPaths[0]);
    const QJsonObject install = one["events"].toArray()[0].toObject();
    // The start hour is read from the slot text: "上午 9:00–12:00" on 31 December becomes 09:00 at
    // the Taipei offset.
    EXPECT_TRUE(install["start"].toString().startsWith(QStringLiteral("2026-12-31T09:00:00+08:00")));
    EXPECT_EQ(install["startTzid"].toString(), QStringLiteral("Asia/Taipei"));
    EXPECT_EQ(install["summary"].toString(), QStringLiteral("安裝｜王小明 案"));

    // All upcoming: always saved where the user chooses, under 行程_{today}.ics.
    const QString target = p.data.file(QStringLiteral("../schedule-export.ics"));
    // The answer must be in place before the click, because the click runs the export and its file
    // prompt before returning.
    p.services.answerSaveFile(target);
    QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("exportAll")), Qt::LeftButton);
    EXPECT_EQ(p.services.suggestedNames.last(), QStringLiteral("行程_2026-09-01.ics"));
    EXPECT_EQ(p.store().toasts().back().text, QStringLiteral("已匯出 2 筆行程"));
    const QJsonArray all = corvane::test::readCalendarFile(target)["events"].toArray();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].toObject()["start"].toString(), QStringLiteral("2026-09-20")); // all day: no time was given
    // The end date of an all-day calendar event is exclusive, so a single day on the 20th ends on
    // the 21st.
    EXPECT_EQ(all[0].toObject()["end"].toString(), QStringLiteral("2026-09-21"));
    EXPECT_EQ(all[0].toObject()["location"].toString(), QStringLiteral("台北"));
    // The target path climbs out of the data folder, so the test deletes the file itself.
    QFile::remove(target);
}

// A case planned elsewhere comes in above the current row: the row stays current, the
// table is not shown again from scratch.
TEST(Schedule, AnAppointmentMadeElsewhereKeepsTheCurrentRow)
{
    Plan p;
    p.add("A", "measurement-scheduled", "2026-09-22", std::nullopt, p.wang, "2026-09-01T00:00:02.000Z");
    p.add("B", "installation-scheduled", std::nullopt, "2026-09-25", p.wang, "2026-09-01T00:00:01.000Z", "completed");
    p.openSchedule(QStringLiteral("2026-09-20"));
    auto *table = p.app->window().findChild<QTableView *>(QStringLiteral("upcoming"));
    ASSERT_NE(table, nullptr);
    QAbstractItemModel *model = table->model();
    const auto idAt = [&](int row) { return model->index(row, 0).data(ui::ScheduleModel::CaseIdRole).toString(); };
    ASSERT_EQ(model->rowCount(), 2);
    table->setCurrentIndex(model->index(1, 0));
    ASSERT_EQ(idAt(1), QStringLiteral("B"));
    int resets = 0;
    // Counting starts after the first load, so only resets caused by the later change are seen. A
    // model reset would drop the table's current index, whereas an inserted row shifts it.
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    // A second repository on the same folder acts as another writer. The open application learns
    // of the new case only when its store picks up changes.
    DataFolderRepository office(std::make_shared<HostFolderStorage>(p.data.path()));
    CaseRecord c = makeCaseRecord({.id = "C", .customerId = p.wang, .title = "案", .address = "台北"},
                                  "2026-09-01T00:00:00.000Z");
    // The 21st sorts before A's 22nd, so C enters at row 0 and pushes B from row 1 to row 2.
    c.measurementDate = "2026-09-21";
    c.measurementStatus = "scheduled";
    office.saveCase(c, "", std::nullopt, "2026-09-01T00:00:03.000Z");
    ASSERT_TRUE(p.store().pickUpChanges());

    EXPECT_EQ(resets, 0);
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(idAt(0), QStringLiteral("C"));
    EXPECT_EQ(table->currentIndex().row(), 2);
    EXPECT_EQ(idAt(table->currentIndex().row()), QStringLiteral("B"));
}

TEST(Schedule, ManyCasesStayInDateOrderWithEveryRow)
{
    std::vector<CaseEntry> cases;
    std::vector<Customer> customers{makeCustomer("王", "2026-09-01T00:00:00.000Z")};
    for (int i = 0; i < 1000; ++i) {
        CaseRecord r = makeCaseRecord({.id = "C-" + std::to_string(i), .customerId = customers[0].id},
                                      "2026-09-01T00:00:00.000Z");
        // The day runs from 10 to 29, which is valid in both months and has two digits, so
        // comparing the dates as text matches calendar order.
        r.measurementDate = "2026-09-" + std::to_string(10 + i % 20);
        r.installationDate = "2026-10-" + std::to_string(10 + i % 20);
        cases.push_back({QString::fromStdString(r.id), r});
    }
    // With today on the 20th, the measurements of the 10th to 19th are overdue, 500 in all. The
    // other 500 and all 1000 installations are upcoming, giving 2000 rows.
    const ui::Schedule s = ui::buildSchedule(cases, customers, QStringLiteral("2026-09-20"));
    EXPECT_EQ(s.overdue.size() + s.upcoming.size(), 2000u);
    // Fifty cases share each date; the strict comparison accepts such ties in whatever order they
    // come.
    EXPECT_TRUE(std::is_sorted(s.upcoming.begin(), s.upcoming.end(),
                               [](const ui::ScheduleRow &a, const ui::ScheduleRow &b) { return a.date() < b.date(); }));
}
