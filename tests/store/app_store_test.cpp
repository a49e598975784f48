#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/memory_folder_storage.h"
#include "model/record_codec.h"
#include "storage/platform.h"
#include "model/quotes.h"
#include "store/app_store.h"
#include "store/backups.h"
#include "store/job.h"
#include "support/changed_case.h"
#include "support/failing_storage.h"
#include "support/failure.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

using namespace corvane;
using corvane::test::failureOf;
using corvane::test::TempFolder;

namespace {

// A store over real temporary folders, with its own preferences and a clock the test moves.
struct StoreFixture : ::testing::Test {
    // The order of these members matters: prefs takes its path from prefsDir, and store, declared
    // last, is destroyed first, while the preferences and the clock it was given still exist.
    TempFolder prefsDir;
    QSettings prefs{prefsDir.file(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    corvane::test::ManualClock clock;
    std::unique_ptr<AppStore> store;

    // Replaces the store but keeps the preferences and the clock. True gives the desktop program,
    // false the preview that works in memory.
    void make(bool desktop) { store = std::make_unique<AppStore>(desktop, &prefs, clock); }
    void SetUp() override { make(true); }

    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const Notice &n : store->toasts())
            texts << n.text;
        return texts;
    }
};

} // namespace

TEST_F(StoreFixture, NoticesCountUpAndExpire)
{
    // notify() returns the number of the notice, counting from 1 whatever its kind.
    EXPECT_EQ(store->notify(QStringLiteral("一")), 1);
    EXPECT_EQ(store->notify(QStringLiteral("二"), QStringLiteral("error")), 2);
    clock.advance(1000);
    EXPECT_EQ(store->notify(QStringLiteral("三"), QStringLiteral("error")), 3);
    // The clock now stands 2999 ms after the first notice, one short of the limit for a plain one,
    // so all three stay.
    clock.advance(1999);
    store->pruneNotices();
    EXPECT_EQ(noticeTexts(), (QStringList{"一", "二", "三"}));
    // At exactly 3000 ms the plain notice goes: reaching the limit is enough. The error of the
    // same moment stays, since errors last twice as long.
    clock.advance(1); // 3 s after the first
    store->pruneNotices();
    EXPECT_EQ(noticeTexts(), (QStringList{"二", "三"}));
    clock.advance(3000); // 6 s after the second
    store->pruneNotices();
    EXPECT_EQ(noticeTexts(), (QStringList{"三"}));
    // The third notice came at 1000 ms, so it is 6000 ms old at 7000 and leaves last.
    clock.advance(1000);
    store->pruneNotices();
    EXPECT_TRUE(store->toasts().empty());
}

TEST_F(StoreFixture, FirstStartWithNothingRemembered)
{
    store->start({});
    EXPECT_TRUE(store->ready());
    EXPECT_FALSE(store->root().has_value());
    EXPECT_TRUE(store->toasts().empty());
}

TEST_F(StoreFixture, ARememberedFolderThatIsGoneOpensUninitialised)
{
    // The remembered path is kept as the root although nothing is there, so the user sees which
    // folder is meant, and no notice is raised.
    rememberDataRoot(prefs, prefsDir.file(QStringLiteral("gone/away")));
    store->start({});
    EXPECT_TRUE(store->ready());
    EXPECT_EQ(store->root().value(), prefsDir.file(QStringLiteral("gone/away")));
    EXPECT_FALSE(store->initialized());
    EXPECT_TRUE(store->toasts().empty());
}

TEST_F(StoreFixture, DemonstrationData)
{
    for (const char *industry : {"", "generic"}) {
        SCOPED_TRACE(industry);
        // A new store for each round, so that nothing from the first industry is left when the
        // second is checked.
        make(false);
        store->start({true, QString::fromUtf8(industry)});
        EXPECT_EQ(store->root().value(), QStringLiteral("示範資料（記憶體）"));
        ASSERT_TRUE(store->initialized());
        EXPECT_EQ(store->settings()->companyName, "青禾設計");
        EXPECT_EQ(store->settings()->industry, *industry ? industry : "curtain");
        EXPECT_EQ(store->settings()->assignees.size(), 3u);
        EXPECT_EQ(store->settings()->factories.size(), 3u);
        EXPECT_EQ(store->customers().size(), 6u);
        ASSERT_EQ(store->cases().size(), 6u);
        // The list runs from the latest update to the oldest, so the first case made stands at the
        // back.
        EXPECT_EQ(store->cases().back().record->id, "CVC-20260910-0001");
        EXPECT_EQ(store->cases().front().record->id, "CVC-20260915-0006"); // saved last
        const CaseRecord &first = store->cases().back().record;
        EXPECT_EQ(first.status, "in-production");
        EXPECT_EQ(first.factoryOrderStatus, "confirmed");
        EXPECT_EQ(first.windows.size(), 3u);
        // Quotes: Q1 sent (76,800 less 1,800, 5 % tax), Q2 void; the amount is Q1's.
        ASSERT_EQ(first.quotes.value().size(), 2u);
        EXPECT_EQ((*first.quotes)[0].number, "CVC-20260910-0001-Q1");
        EXPECT_EQ((*first.quotes)[0].status, "sent");
        // 76,800 less 1,800 is 75,000; 5 % tax adds 3,750, which makes 78,750.
        EXPECT_EQ((*first.quotes)[0].total, 78750);
        EXPECT_EQ((*first.quotes)[1].status, "void");
        EXPECT_EQ(first.quotedAmount.value(), 78750);
        // Counted from the newest: index 0 is case 0006, 1 is 0005 and 2 is 0004.
        const CaseRecord &fourth = store->cases()[2].record; // CVC-20260913-0004
        ASSERT_EQ(fourth.quotes.value().size(), 1u);
        EXPECT_EQ((*fourth.quotes)[0].status, "draft");
        EXPECT_EQ(quoteBlocked((*fourth.quotes)[0]), !*industry);
        EXPECT_EQ(first.createdAt, "2026-09-01T02:00:00.000Z");
        EXPECT_EQ(first.updatedAt, "2026-09-04T02:00:00.000Z");
        EXPECT_TRUE(std::all_of(first.windowOrderItems.begin(), first.windowOrderItems.end(),
                                [](const WindowOrderItem &l) { return l.ordered && !l.received; }));
        EXPECT_EQ(first.windowOrderItems[0].orderNumber, "PO-260900");
        const CaseRecord &installed = store->cases().front().record;
        EXPECT_EQ(installed.status, "installed");
        EXPECT_EQ(installed.installationDate.value(), "2026-09-22");
        EXPECT_TRUE(installed.windowOrderItems[0].received);
        const CaseRecord &fresh = store->cases()[1].record; // CVC-20260914-0005, "new"
        EXPECT_EQ(fresh.status, "new");
        EXPECT_FALSE(fresh.measurementDate.has_value());
        EXPECT_EQ(fresh.assignedTo, "");
        // Only the curtain trade brings a catalog; the generic one starts with an empty order
        // library.
        EXPECT_EQ(store->orderLibrary().size(), *industry ? 0u : 1643u);
    }
}

TEST_F(StoreFixture, InitializeWritesTheChoicesAndTheLogo)
{
    TempFolder data;
    store->openRoot(data.path());
    ASSERT_FALSE(store->initialized());
    InitializeRequest request;
    request.companyName = "青禾窗簾";
    // The length is given because these are bytes and not text: 0x89 cannot begin a UTF-8
    // character, so the logo must come back unchanged, without passing through a string
    // conversion.
    request.logo = QByteArray("\x89PNG fake", 9);
    request.industry = "generic";
    request.caseNumberPrefix = "QH";
    request.statusLabels = {{"measured", "已勘場"}};
    request.assignees = {"林師傅"};
    store->initialize(request);
    ASSERT_TRUE(store->initialized());
    EXPECT_EQ(store->settings()->logoPath.value(), "logo.png");
    EXPECT_EQ(data.read(QStringLiteral("logo.png")), QByteArray("\x89PNG fake", 9));
    EXPECT_EQ(store->logo(), QByteArray("\x89PNG fake", 9));
    EXPECT_EQ(store->settings()->caseNumberPrefix, "QH");
    EXPECT_EQ(noticeTexts(), QStringList{"資料夾已初始化"});
    EXPECT_TRUE(store->orderLibrary().empty()); // generic: no catalog

    // Removing the logo has to clear three things together: the file, the bytes held in the store
    // and the path in the settings. A path left behind would point at a file that is gone.
    store->setLogo(std::nullopt);
    EXPECT_FALSE(data.exists(QStringLiteral("logo.png")));
    EXPECT_TRUE(store->logo().isEmpty());
    EXPECT_FALSE(store->settings()->logoPath.has_value());
    // Opening the folder had already remembered it. Closing it below forgets it again, so the next
    // start does not reopen a folder the user closed.
    EXPECT_EQ(readRememberedRoot(prefs).value(), data.path());

    store->closeRoot();
    EXPECT_FALSE(store->root().has_value());
    EXPECT_FALSE(store->initialized());
    EXPECT_FALSE(readRememberedRoot(prefs).has_value());
}

TEST_F(StoreFixture, CaseNumbersKeepCountingAcrossAPrefixChange)
{
    TempFolder data;
    store->openRoot(data.path());
    store->initialize({.companyName = "青禾"});
    Customer c = store->upsertCustomer(makeCustomer("王小明", "2026-09-01T00:00:00.000Z"));
    const std::string today = "20260910"; // the test clock's day
    EXPECT_EQ(store->createCase(c.id, "王宅", "", "").record->id, "CVC-" + today + "-0001");
    const CaseEntry second = store->createCase(c.id, "王宅二期", "", "");
    EXPECT_EQ(second.record->id, "CVC-" + today + "-0002");
    EXPECT_EQ(second.folder, QString::fromStdString("CVC-" + today + "-0002_王小明"));
    Settings s = *store->settings();
    s.caseNumberPrefix = "QH";
    store->saveSettings(s);
    EXPECT_EQ(store->createCase(c.id, "x", "", "").record->id, "QH-" + today + "-0003");
    EXPECT_EQ(store->cases().size(), 3u);
}

TEST_F(StoreFixture, AConflictReloadsBeforeTheNoticeAndShowsTheOtherVersion)
{
    TempFolder data;
    store->openRoot(data.path());
    store->initialize({.companyName = "青禾"});
    const CaseRecord loaded = store->createCase("c", "王宅", "", "").record;

    DataFolderRepository other(std::make_shared<HostFolderStorage>(data.path()));
    CaseRecord theirs = other.loadCase(loaded.id)->record;
    theirs.title = "另一台電腦改的";
    other.saveCase(theirs, "", theirs.updatedAt);

    StorageErrorCode code{};
    const QString message = failureOf(
        [&] { store->saveCase(loaded, test::changedCase(loaded, [](CaseRecord &r) { r.title = "我改的"; })); }, &code);
    EXPECT_EQ(code, StorageErrorCode::Conflict);
    EXPECT_EQ(message, QStringLiteral("案件 %1 已被其他裝置修改，請重新載入後再存").arg(QString::fromStdString(loaded.id)));
    EXPECT_EQ(noticeTexts().last(), message + QStringLiteral("（已重新載入最新資料）"));
    EXPECT_EQ(store->toasts().back().kind, QStringLiteral("error"));
    EXPECT_EQ(store->cases().front().record->title, "另一台電腦改的");
}

TEST_F(StoreFixture, InitialisedElsewhereMeanwhile)
{
    TempFolder data;
    store->openRoot(data.path());
    // Done behind the store's back: the store looked at the folder while it was empty and still
    // takes it for uninitialised.
    DataFolderRepository(std::make_shared<HostFolderStorage>(data.path())).initialize("別台電腦");
    EXPECT_THROW(store->initialize({.companyName = "青禾"}), StorageError);
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("此資料夾已經初始化過（已重新載入最新資料）"));
    // The refusal also reloads, so the window moves on to the folder as the other computer set it
    // up instead of offering to initialise it again.
    ASSERT_TRUE(store->initialized());
    EXPECT_EQ(store->settings()->companyName, "別台電腦");
}

TEST_F(StoreFixture, AFailedReloadAfterASavedStepIsReportedWithTheReloadsMessage)
{
    TempFolder data;
    store->openRoot(data.path());
    store->initialize({.companyName = "青禾"});
    data.write(QStringLiteral("order-library.json"), "{ half");
    const QString message = failureOf([&] { store->upsertCustomer(makeCustomer("陳", "2026-09-01T00:00:00.000Z")); });
    EXPECT_EQ(message, QStringLiteral("order-library.json 不是合法的 JSON，可能是同步到一半或被手動改壞"));
    EXPECT_EQ(noticeTexts().last(), message);
    // The step itself was saved; the state shown stays the whole one from before.
    EXPECT_EQ(DataFolderRepository(std::make_shared<HostFolderStorage>(data.path())).loadCustomers().customers.size(), 1u);
    EXPECT_TRUE(store->customers().empty());
    EXPECT_TRUE(store->initialized());
}

TEST_F(StoreFixture, AFailedWriteBecomesAnErrorNoticeAndLeavesTheFolderReadable)
{
    TempFolder data;
    std::shared_ptr<corvane::test::FailingStorage> failing;
    // The factory must be set before openRoot(), which calls it. It also leaves the wrapper in
    // failing, so the test can reach the storage the store works on.
    store->setStorageFactory([&](const QString &path) {
        failing = std::make_shared<corvane::test::FailingStorage>(std::make_shared<HostFolderStorage>(path));
        return failing;
    });
    store->openRoot(data.path());
    store->initialize({.companyName = "青禾"});
    const auto before = data.snapshot();
    // Armed only now, so that the writes of initialize() succeed and the failure falls on the new
    // case.
    failing->failWrite(1);
    EXPECT_EQ(failureOf([&] { store->createCase("c", "王宅", "", ""); }),
              QStringLiteral("No space left on device (os error 28)"));
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("No space left on device (os error 28)"));
    // Same names and same bytes as before: a case that could not be written leaves neither a
    // folder nor a half file.
    EXPECT_EQ(data.snapshot(), before);
    EXPECT_TRUE(store->cases().empty());
}

TEST_F(StoreFixture, WithoutAFolderNothingChanges)
{
    StorageErrorCode code{};
    // With no folder open the call still throws, so the caller learns that nothing was done.
    EXPECT_EQ(failureOf([&] { store->deleteCase("x"); }, &code), QStringLiteral("尚未開啟資料夾"));
    EXPECT_EQ(code, StorageErrorCode::Io);
    // Unlike a failed write, this raises no notice; the exception is the only report.
    EXPECT_TRUE(store->toasts().empty());
}

TEST_F(StoreFixture, AFolderThatCannotBeOpenedKeepsTheOpenOne)
{
    TempFolder good, bad;
    store->openRoot(good.path());
    bad.write(QStringLiteral("settings.json"), "not json");
    // openRoot() does not throw here: the failure becomes a notice, and the folder opened before
    // stays the root.
    store->openRoot(bad.path());
    EXPECT_TRUE(store->ready());
    EXPECT_EQ(store->root().value(), good.path());
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("settings.json 不是合法的 JSON，可能是同步到一半或被手動改壞"));
}

TEST_F(StoreFixture, AFolderThatFailsPartWayNeverMixesWithTheOpenOne)
{
    TempFolder a, b;
    DataFolderRepository repoA(std::make_shared<HostFolderStorage>(a.path()));
    repoA.initialize("甲公司");
    repoA.upsertCustomer(makeCustomer("甲的客戶", "2026-09-01T00:00:00.000Z"));
    repoA.saveCase(makeCaseRecord({.id = "A-1"}, "2026-09-01T00:00:00.000Z"), "", std::nullopt);
    DataFolderRepository repoB(std::make_shared<HostFolderStorage>(b.path()));
    repoB.initialize("乙公司");
    repoB.upsertCustomer(makeCustomer("乙的客戶一", "2026-09-01T00:00:00.000Z"));
    repoB.upsertCustomer(makeCustomer("乙的客戶二", "2026-09-01T00:00:00.000Z"));
    b.write(QStringLiteral("order-library.json"), "{ half"); // settings, customers and cases read, the library not

    store->openRoot(a.path());
    store->openRoot(b.path());
    EXPECT_EQ(store->root().value(), a.path());
    EXPECT_EQ(store->settings()->companyName, "甲公司");
    ASSERT_EQ(store->customers().size(), 1u);
    EXPECT_EQ(store->customers()[0].name, "甲的客戶");
    ASSERT_EQ(store->cases().size(), 1u);

    // A save goes to the open folder with the open folder's list, never B's.
    store->upsertCustomer(makeCustomer("新客戶", "2026-09-01T00:00:00.000Z"));
    EXPECT_EQ(repoA.loadCustomers().customers.size(), 2u);
    EXPECT_EQ(repoB.loadCustomers().customers.size(), 2u);
    EXPECT_EQ(repoA.loadCustomers().customers[0].name, "甲的客戶");
}

TEST_F(StoreFixture, ACustomerChangedElsewhereIsNotOverwritten)
{
    TempFolder data;
    store->openRoot(data.path());
    store->initialize({.companyName = "青禾"});
    const Customer loaded = store->upsertCustomer(makeCustomer("王小明", "2026-09-01T00:00:00.000Z"));
    const Customer neighbour = store->upsertCustomer(makeCustomer("林", "2026-09-01T00:00:00.000Z"));

    // Another computer saves a new phone number for the same customer.
    DataFolderRepository other(std::make_shared<HostFolderStorage>(data.path()));
    Customer theirs = other.loadCustomers().customers[0];
    theirs.phone = "0912-000-111";
    other.upsertCustomer(theirs, std::nullopt, theirs.updatedAt);

    Customer mine = loaded;
    mine.note = "我改的";
    StorageErrorCode code{};
    const QString message = failureOf([&] { store->upsertCustomer(mine, loaded.updatedAt); }, &code);
    EXPECT_EQ(code, StorageErrorCode::Conflict);
    EXPECT_EQ(message, QStringLiteral("客戶 王小明 已被其他裝置修改，請重新載入後再存"));
    EXPECT_EQ(noticeTexts().last(), message + QStringLiteral("（已重新載入最新資料）"));
    EXPECT_EQ(store->customers()[0].phone, "0912-000-111"); // the other computer's version shows
    EXPECT_EQ(store->customers()[0].note, "");

    // Another customer in the changed file still saves, record by record.
    Customer lin = neighbour;
    lin.note = "喜歡米色";
    store->upsertCustomer(lin, neighbour.updatedAt);
    EXPECT_EQ(other.loadCustomers().customers[1].note, "喜歡米色");
    EXPECT_EQ(other.loadCustomers().customers[0].phone, "0912-000-111");

    // The order library has the same guard.
    OrderLibraryItem item;
    item.id = "own-1";
    item.productName = "遮光布";
    const OrderLibraryItem stored = store->upsertOrderLibraryItem(item);
    OrderLibraryItem changed = stored;
    changed.note = "別台";
    other.upsertOrderLibraryItem(changed, std::nullopt, stored.updatedAt);
    EXPECT_EQ(failureOf([&] { store->upsertOrderLibraryItem(stored, stored.updatedAt); }),
              QStringLiteral("品項 遮光布 已被其他裝置修改，請重新載入後再存"));
}

TEST_F(StoreFixture, ChoosingAFolder)
{
    TempFolder data;
    int asked = 0;
    // An empty answer means the user cancelled. The first call cancels and the second picks the
    // folder, so both ways are tried on the same store.
    store->setFolderChooser([&]() -> std::optional<QString> {
        ++asked;
        return asked == 1 ? std::nullopt : std::optional<QString>(data.path());
    });
    store->chooseRoot(); // cancelled
    EXPECT_FALSE(store->root().has_value());
    store->chooseRoot();
    EXPECT_EQ(store->root().value(), data.path());

    // The new store gets no chooser: a preview does not ask for a folder on disk.
    make(false); // preview: a labelled folder in memory
    store->chooseRoot();
    EXPECT_EQ(store->root().value(), QStringLiteral("（瀏覽器測試模式：資料只存在記憶體）"));
    EXPECT_FALSE(store->initialized());
    EXPECT_EQ(readRememberedRoot(prefs).value(), data.path()); // a preview remembers nothing
}

TEST_F(StoreFixture, ADamagedCaseStaysApartAndTheFolderStillOpens)
{
    TempFolder data;
    DataFolderRepository repo(std::make_shared<HostFolderStorage>(data.path()));
    repo.initialize("青禾");
    repo.saveCase(makeCaseRecord({.id = "CVC-20260910-0001"}, "2026-09-01T00:00:00.000Z"), "王", std::nullopt);
    data.write(QStringLiteral("cases/CVC-20260910-0002_林/case.json"), "{ \"id\": \"CVC-2026");
    store->openRoot(data.path());
    ASSERT_EQ(store->root().value(), data.path());
    ASSERT_EQ(store->cases().size(), 1u);
    ASSERT_EQ(store->damagedCases().size(), 1u);
    EXPECT_EQ(store->damagedCases()[0].folder, QStringLiteral("CVC-20260910-0002_林"));
    EXPECT_EQ(store->damagedCases()[0].message,
              QStringLiteral("CVC-20260910-0002_林/case.json 不是合法的 JSON，可能是同步到一半或被手動改壞"));
    // A new case does not take the damaged one's number.
    const std::string today = "20260910"; // the test clock's day
    EXPECT_EQ(store->createCase("c", "x", "", "").record->id, "CVC-" + today + "-0003");
}

TEST_F(StoreFixture, OpeningLooksForLeftoversAndConflictCopies)
{
    TempFolder data;
    DataFolderRepository repo(std::make_shared<HostFolderStorage>(data.path()));
    repo.initialize("青禾");
    repo.upsertCustomer(makeCustomer("王", "2026-09-01T00:00:00.000Z"));
    Json theirs = Json::parse(data.read(QStringLiteral("customers.json")).toStdString());
    theirs["customers"][0]["name"] = "王（別台改的）";
    data.write(QStringLiteral("customers (DESKTOP-B's conflicted copy 2026-09-10).json"),
               QByteArray::fromStdString(theirs.dump()));

    bool checked = false;
    QObject::connect(store.get(), &AppStore::folderChecked, [&] { checked = true; });
    store->openRoot(data.path());
    for (int i = 0; i < 500 && !checked; ++i) { // the look runs beside the window
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_TRUE(checked);
    ASSERT_EQ(store->conflictFiles().size(), 1u);
    const ConflictFile conflict = store->conflictFiles()[0];
    EXPECT_EQ(conflict.original, QStringLiteral("customers.json"));
    const auto [current, copy] = store->conflictVersions(conflict);
    EXPECT_TRUE(current.contains("\"王\""));
    EXPECT_TRUE(copy.contains("別台改的"));

    store->resolveConflict(conflict, true);
    EXPECT_TRUE(store->conflictFiles().empty());
    EXPECT_EQ(store->customers()[0].name, "王（別台改的）");
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("已改用衝突副本，原本的版本留作隱藏備份"));
    int backups = 0;
    for (const auto &[name, bytes] : data.snapshot())
        backups += name.startsWith(QStringLiteral(".customers.json.backup-"));
    EXPECT_EQ(backups, 1);
}

namespace {

// Runs the events until `done` holds, for at most 20 s of real time (a loaded machine may
// take long to finish work beside the window); gives whether it holds.
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

// A new folder of this computer's with two cases, 王宅 and 林宅.
std::pair<CaseRecord, CaseRecord> openWithTwoCases(AppStore &store, const QString &folder)
{
    store.openRoot(folder);
    store.initialize({.companyName = "青禾"});
    CaseRecord a = store.createCase("c", "王宅", "", "").record;
    return {std::move(a), store.createCase("c", "林宅", "", "").record};
}

// The office, on the same folder: saves case `a`, adds one, deletes `b` and adds a customer.
void officeMakesFourChanges(const QString &folder, const CaseRecord &a, const CaseRecord &b)
{
    DataFolderRepository office(std::make_shared<HostFolderStorage>(folder));
    CaseRecord theirs = office.loadCase(a.id)->record;
    theirs.title = "王宅全室窗簾";
    office.saveCase(theirs, "", theirs.updatedAt);
    office.saveCase(makeCaseRecord({.id = "CVC-20260911-0009", .title = "陳宅"},
                                   "2026-09-01T00:00:00.000Z"), "", std::nullopt);
    office.deleteCase(b.id);
    office.upsertCustomer(makeCustomer("張雅婷", "2026-09-01T00:00:00.000Z"));
}

void expectTheFourChangesShown(const AppStore &store)
{
    std::set<std::string> titles;
    for (const CaseEntry &e : store.cases())
        titles.insert(e.record->title);
    EXPECT_EQ(titles, (std::set<std::string>{"王宅全室窗簾", "陳宅"}));
    ASSERT_EQ(store.customers().size(), 1u);
    EXPECT_EQ(store.customers()[0].name, "張雅婷");
}

} // namespace

// The office saves, adds and deletes cases and edits a customer; the site laptop's store
// shows all of it at its next look, without any action of its own. Its own saves and a
// look with nothing new show nothing twice.
TEST_F(StoreFixture, AnotherComputersChangesShowAtTheNextLookAndOwnSavesDoNot)
{
    TempFolder data;
    const auto [a, b] = openWithTwoCases(*store, data.path());
    int shown = 0;
    QObject::connect(store.get(), &AppStore::changed, [&] { ++shown; });
    EXPECT_FALSE(store->pickUpChanges());
    EXPECT_EQ(shown, 0);

    officeMakesFourChanges(data.path(), a, b);

    EXPECT_TRUE(store->pickUpChanges());
    EXPECT_EQ(shown, 1);
    expectTheFourChangesShown(*store);

    EXPECT_FALSE(store->pickUpChanges());
    EXPECT_EQ(shown, 1);
    // Our own save is shown once, by its own reload; the look after it finds nothing new.
    const CaseRecord &before = store->findCase(QString::fromStdString(a.id))->record;
    store->saveCase(before, test::changedCase(before, [](CaseRecord &r) { r.title = "王宅改"; }));
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(store->pickUpChanges());
    EXPECT_EQ(shown, 2);
}

// Folders on network and cloud drives raise no file events: the look every 10 s alone
// shows what another computer did, without anything done here.
TEST_F(StoreFixture, TheLookEveryTenSecondsShowsAnotherComputersFourChanges)
{
    TempFolder data;
    const auto [a, b] = openWithTwoCases(*store, data.path());
    ASSERT_TRUE(store->pollTimer().isActive());
    EXPECT_EQ(store->pollTimer().interval(), 10000);
    int looks = 0;
    QObject::connect(store.get(), &AppStore::lookFinished, [&] { ++looks; });

    officeMakesFourChanges(data.path(), a, b);

    // Ten seconds pass: the timer fires, and the look runs beside the window.
    ASSERT_TRUE(QMetaObject::invokeMethod(&store->pollTimer(), "timeout"));
    ASSERT_TRUE(waitUntil([&] { return looks > 0 && !store->lookingBeside(); }));
    expectTheFourChangesShown(*store);
}

// The watcher's and the timer's look lists cases/ beside the window. A case we create while
// it runs is missing from what it listed; it must stay shown all the same, next to what the
// office changed, and the list must be what a full reading gives.
TEST_F(StoreFixture, ALookBesideTheWindowShowsTheOfficesChangesAndKeepsOurOwn)
{
    TempFolder data;
    store->openRoot(data.path());
    store->initialize({.companyName = "青禾"});
    const CaseRecord a = store->createCase("c", "王宅", "", "").record;
    store->createCase("c", "林宅", "", "");
    int shown = 0;
    QObject::connect(store.get(), &AppStore::changed, [&] { ++shown; });
    int looks = 0;
    QObject::connect(store.get(), &AppStore::lookFinished, [&] { ++looks; });
    // The folder's own events may add a look of their own (after 300 ms, which a loaded
    // machine reaches), and a case saved during a look makes the store look again: what is
    // shown is checked, not how many looks it took.
    const auto waitForLooksAfter = [&](int before) {
        ASSERT_TRUE(waitUntil([&] { return looks > before && !store->lookingBeside(); }));
    };
    const auto lookAndWait = [&] {
        const int before = looks;
        store->pickUpChangesBeside();
        EXPECT_TRUE(store->lookingBeside());
        waitForLooksAfter(before);
    };
    lookAndWait();
    EXPECT_EQ(shown, 0); // nothing new: nothing shown again

    DataFolderRepository office(std::make_shared<HostFolderStorage>(data.path()));
    CaseRecord theirs = office.loadCase(a.id)->record;
    theirs.title = "王宅全室窗簾";
    office.saveCase(theirs, "", theirs.updatedAt);
    office.saveCase(makeCaseRecord({.id = "CVC-20260911-0009", .title = "陳宅"},
                                   "2026-09-01T00:00:00.000Z"), "", std::nullopt);

    store->pickUpChangesBeside();
    // Made after the look has listed the folder, before its result is taken.
    QThreadPool::globalInstance()->waitForDone();
    store->createCase("c", "趙宅", "", "");
    waitForLooksAfter(looks);
    std::multiset<std::string> titles;
    for (const CaseEntry &e : store->cases())
        titles.insert(e.record->title);
    EXPECT_EQ(titles, (std::multiset<std::string>{"王宅全室窗簾", "林宅", "陳宅", "趙宅"}));
    std::multiset<std::string> onDisk;
    for (const CaseEntry &e : office.listCases())
        onDisk.insert(e.record->title);
    EXPECT_EQ(titles, onDisk);
    // A second look finds nothing new.
    const int shownBefore = shown;
    lookAndWait();
    EXPECT_EQ(shown, shownBefore);
}

// Our own saves go straight into the list shown and another computer's changes come with
// the next look; after any mix of them the list is what a full reading of the folder gives,
// and a look after our own save finds nothing to show.
TEST_F(StoreFixture, OwnSavesAndOtherComputersChangesEqualAFullReading)
{
    const auto storage = std::make_shared<MemoryFolderStorage>();
    store->setStorageFactory([storage](const QString &) { return storage; });
    store->openRoot(QStringLiteral("/shared"));
    store->initialize({.companyName = "青禾"});
    DataFolderRepository office(storage);
    const auto listed = [](const std::vector<CaseEntry> &cases) {
        std::vector<std::string> lines;
        for (const CaseEntry &entry : cases)
            lines.push_back(entry.folder.toStdString() + " " + recordToJson(*entry.record).dump());
        return lines;
    };
    std::mt19937 random(20261217);
    int officeNumber = 0;
    for (int step = 0; step < 300; ++step) {
        // New cases come twice as often as the rest, so that the folder grows.
        constexpr int kOps[] = {0, 0, 1, 2, 3, 4, 4, 5, 6};
        const int op = store->cases().empty() ? 0 : kOps[random() % std::size(kOps)];
        const CaseEntry *pick = store->cases().empty() ? nullptr : &store->cases()[random() % store->cases().size()];
        const std::string title = "案 " + std::to_string(step);
        if (random() % 3 == 0)
            clock.advance(1000); // otherwise several saves share a time and the folder decides
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
        switch (op) {
        case 0:
            store->createCase("c1", title, "", "");
            break;
        case 1:
            store->saveCase(pick->record, test::changedCase(pick->record, [&](CaseRecord &r) { r.title = title; }));
            break;
        case 2:
            store->deleteCase(pick->record->id);
            break;
        case 3: {
            CaseRecord theirs = office.loadCase(pick->record->id)->record;
            theirs.nextAction = title;
            office.saveCase(theirs, "", theirs.updatedAt, clock.timestamp());
            break;
        }
        case 4: {
            char id[32];
            std::snprintf(id, sizeof id, "OFC-20260911-%04d", ++officeNumber);
            office.saveCase(makeCaseRecord({.id = id, .customerId = "c2", .title = title},
                                           "2026-09-01T00:00:00.000Z"), "林小姐", std::nullopt,
                            clock.timestamp());
            break;
        }
        case 5:
            office.deleteCase(pick->record->id);
            break;
        case 6: {
            // Edited by hand, keeping the size: a digit of the title's step number.
            const QString path = QStringLiteral("cases/") + pick->folder + QStringLiteral("/case.json");
            QByteArray bytes = *storage->readBytes(path);
            const qsizetype at = bytes.indexOf("\"title\"");
            const qsizetype digit = bytes.indexOf('"', bytes.indexOf(':', at) + 2) - 1;
            bytes[digit] = bytes[digit] == '1' ? '2' : '1';
            storage->writeBytes(path, bytes);
            break;
        }
        }
        const bool ours = op <= 2;
        ASSERT_EQ(store->pickUpChanges(), !ours);
        DataFolderRepository fresh(storage);
        ASSERT_EQ(listed(store->cases()), listed(fresh.listCasesWithDamage().cases));
    }
    EXPECT_GT(store->cases().size(), 20u);
}

// With the option on, the first folder opened in a run is backed up when the newest
// automatic backup is a day old, beside the window; the rotation then keeps 7 daily and 4
// weekly ones. Not due, nothing is made; a failure is one error notice.
TEST_F(StoreFixture, TheAutomaticBackupRunsWhenADayHasPassed)
{
    TempFolder data;
    DataFolderRepository(std::make_shared<HostFolderStorage>(data.path())).initialize("青禾");
    TempFolder backups;
    prefs.setValue(QStringLiteral("backup/automatic"), true);
    prefs.setValue(QStringLiteral("backup/folder"), backups.path());
    const QDateTime now = clock.now().toLocalTime();
    for (int day = 1; day <= 30; ++day)
        backups.write(automaticBackupName(now.addDays(-day)), "an older backup");
    const auto files = [&] { return QDir(backups.path()).entryList(QDir::Files, QDir::Name); };

    store->openRoot(data.path());
    const QString made = automaticBackupName(now);
    ASSERT_TRUE(waitUntil([&] { return store->backupState().lastFile.endsWith(made); }));
    EXPECT_EQ(files().size(), 11);
    EXPECT_TRUE(files().contains(made));
    EXPECT_EQ(checkBackupFile(backups.file(made)).files, 3);
    // Gone now, so that a backup made again would show (the pruning keeps 11 either way).
    QFile::remove(backups.file(made));
    const auto settle = [&] {
        for (int round = 0; round < 3; ++round) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    };
    store->openRoot(data.path()); // again in the same run: looked at once only, though due again
    settle();
    EXPECT_FALSE(QFile::exists(backups.file(made)));
    EXPECT_EQ(files().size(), 10);

    // The next run, an hour later: not due. The day's backup is back (as a stand-in that a
    // new backup would replace), and nothing is added or replaced.
    backups.write(made, "today's backup");
    const QStringList before = files();
    clock.advance(3600 * 1000);
    make(true);
    store->openRoot(data.path());
    settle();
    EXPECT_EQ(files(), before);
    EXPECT_EQ(backups.read(made), QByteArray("today's backup"));

    // Two days later, into a folder that cannot be made: one error notice, the folder open.
    clock.advance(2 * 24 * 3600 * 1000LL);
    prefs.setValue(QStringLiteral("backup/folder"), data.file(QStringLiteral("settings.json")) + QStringLiteral("/x"));
    make(true);
    store->openRoot(data.path());
    ASSERT_TRUE(waitUntil([&] { return !store->toasts().empty(); }));
    EXPECT_EQ(store->toasts().back().kind, QStringLiteral("error"));
    EXPECT_TRUE(store->toasts().back().text.startsWith(QStringLiteral("自動備份失敗：無法建立備份資料夾")))
        << store->toasts().back().text.toStdString();
    EXPECT_TRUE(store->initialized());
}

// A cancel that comes after the backup was written, before its result arrived, still
// leaves no file and says so.
TEST_F(StoreFixture, ABackupCancelledAtItsEndLeavesNoFile)
{
    TempFolder data;
    DataFolderRepository(std::make_shared<HostFolderStorage>(data.path())).initialize("青禾");
    store->openRoot(data.path());
    TempFolder out;
    const QString target = out.file(QStringLiteral("b.zip"));
    // Empty until the callback has run, which keeps "no answer yet" apart from the answer false.
    std::optional<bool> made;
    QObject owner;
    Job *job = store->backUp(&owner, target, {}, [&](bool ok) { made = ok; });
    ASSERT_NE(job, nullptr);
    // Only the pool is waited for. The event loop is not turned here, so the result stays
    // undelivered and the cancel below falls exactly into that gap.
    QThreadPool::globalInstance()->waitForDone(); // written and checked, not yet delivered
    EXPECT_TRUE(QFile::exists(target));
    // The file is complete at this point, so cancelling cannot just stop the work: the finished
    // file has to be taken away again.
    job->cancel();
    QElapsedTimer waited;
    waited.start();
    while (!made && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(made.has_value());
    // The callback must report failure although the writing had succeeded; true would tell the
    // caller of a backup that no longer exists.
    EXPECT_FALSE(*made);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(store->toasts().back().text, QStringLiteral("已取消備份，沒有留下檔案"));
}

namespace {

// The site laptop's store, keeping its versions in `kept`, with one case 王宅 that the
// office also has; the office's copy of the folder is `office`.
struct TwoComputers {
    TempFolder data, office, kept;
    CaseRecord shared;

    void open(AppStore &store)
    {
        store.setKeptVersionsFolder(kept.path());
        store.openRoot(data.path());
        store.initialize({.companyName = "青禾"});
        shared = store.createCase("c", "王宅", "", "").record;
        for (const auto &[name, bytes] : data.snapshot())
            if (!name.endsWith(u'/') && !name.startsWith(u'.'))
                office.write(name, bytes);
    }
    QString caseFolder(const AppStore &store) const
    {
        return QStringLiteral("cases/") + store.findCase(QString::fromStdString(shared.id))->folder;
    }
    // The office saves its own change; the sync tool then leaves it beside ours as a copy.
    void officeSavesAndTheCopyArrives(const AppStore &store, const std::function<void(CaseRecord &)> &change)
    {
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(office.path()));
        CaseRecord theirs = repo.loadCase(shared.id)->record;
        const std::string started = theirs.updatedAt;
        change(theirs);
        repo.saveCase(theirs, "", started, "2026-09-10T09:00:00.000Z");
        const QString folder = caseFolder(store);
        data.write(folder + QStringLiteral("/case.sync-conflict-20260910-090000-OFFICE1.json"),
                   office.read(folder + QStringLiteral("/case.json")));
    }
};

// This computer saves its own change to the shared case.
void saveShared(AppStore &store, const TwoComputers &two, const std::function<void(CaseRecord &)> &change)
{
    const CaseRecord &stored = store.findCase(QString::fromStdString(two.shared.id))->record;
    store.saveCase(stored, test::changedCase(stored, change));
}

} // namespace

// A copy that arrives while the program runs is merged at the next look, both ways of
// looking, and said once; one that both changed is named at that look.
TEST_F(StoreFixture, AConflictCopyArrivingWhileOpenIsMergedOrNamedWithinOneLook)
{
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "the look beside the window" : "the look on the window's thread");
        make(true);
        TwoComputers two;
        two.open(*store);
        saveShared(*store, two, [](CaseRecord &r) { r.nextAction = "週五丈量"; });
        int looks = 0;
        QObject::connect(store.get(), &AppStore::lookFinished, [&] { ++looks; });
        const auto look = [&] {
            if (!beside) {
                store->pickUpChanges();
                return;
            }
            const int before = looks;
            store->pickUpChangesBeside();
            ASSERT_TRUE(waitUntil([&] { return looks > before && !store->lookingBeside(); }));
        };

        two.officeSavesAndTheCopyArrives(*store, [](CaseRecord &r) { r.title = "王宅全室窗簾"; });
        look();
        const CaseRecord merged = store->findCase(QString::fromStdString(two.shared.id))->record;
        EXPECT_EQ(merged.title, "王宅全室窗簾");
        EXPECT_EQ(merged.nextAction, "週五丈量");
        EXPECT_TRUE(store->conflictFiles().empty());
        EXPECT_EQ(noticeTexts().count(QStringLiteral("已合併其他電腦同時修改的版本：案件 %1")
                                          .arg(QString::fromStdString(two.shared.id))),
                  1);

        // Both change the next step: the user chooses.
        saveShared(*store, two, [](CaseRecord &r) { r.nextAction = "週六安裝"; });
        two.officeSavesAndTheCopyArrives(*store, [](CaseRecord &r) { r.nextAction = "改週日安裝"; });
        look();
        ASSERT_EQ(store->conflictFiles().size(), 1u);
        EXPECT_TRUE(store->conflictFiles()[0].copy.contains(QStringLiteral("/case.conflict-")));
        EXPECT_EQ(store->findCase(QString::fromStdString(two.shared.id))->record->nextAction, "週六安裝");
        // A later look names it once, not again.
        look();
        EXPECT_EQ(store->conflictFiles().size(), 1u);
        // Resolved on another computer: the copy goes, and so does its name here.
        QFile::remove(two.data.file(store->conflictFiles()[0].copy));
        look();
        EXPECT_TRUE(store->conflictFiles().empty());

        // Waiting, until a save here agrees with the office: then it merges by itself.
        two.officeSavesAndTheCopyArrives(*store, [](CaseRecord &r) { r.nextAction = "改週一安裝"; });
        look();
        ASSERT_EQ(store->conflictFiles().size(), 1u);
        saveShared(*store, two, [](CaseRecord &r) { r.nextAction = "改週一安裝"; });
        look();
        EXPECT_TRUE(store->conflictFiles().empty());
        EXPECT_EQ(store->findCase(QString::fromStdString(two.shared.id))->record->nextAction, "改週一安裝");
    }
}
