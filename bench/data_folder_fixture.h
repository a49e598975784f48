#pragma once

#include "model/records.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "store/app_store.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace corvane::bench {

// `count` cases in `root`, each with four windows, their order lines and one attachment,
// written straight to disk (no fsync) so that making them is quick.
inline void writeCases(const QString &root, int count)
{
    QDir().mkpath(root + QStringLiteral("/cases"));
    const char *curtains[] = {"fabric", "double", "roller", "honeycomb"};
    for (int i = 1; i <= count; ++i) {
        // At least four digits: past 9,999 the number grows a fifth.
        const std::string id = "CVC-20260910-" + (i < 10000 ? std::to_string(10000 + i).substr(1) : std::to_string(i));
        std::vector<WindowItem> windows;
        for (int w = 0; w < 4; ++w) {
            WindowItem item = makeWindowItem();
            item.code = "W0" + std::to_string(w + 1);
            item.name = "客廳落地窗";
            item.room = "客廳";
            item.curtainType = curtains[w];
            item.widthCm = 180.5 + w;
            item.heightCm = 240;
            item.needsMotorControl = w == 3;
            item.note = "窗框右側有冷氣管線，需避開";
            windows.push_back(item);
        }
        CaseRecord record = makeCaseRecord({.id = id, .customerId = createId(),
                                            .title = "王宅全室窗簾", .address = "台北市信義區松仁路 100 號",
                                            .windows = windows},
                                           "2026-09-10T01:02:03.004Z");
        CaseAttachment attachment;
        attachment.id = createId();
        attachment.relativePath = "attachments/quote.pdf";
        attachment.fileName = "quote.pdf";
        attachment.mimeType = "application/pdf";
        attachment.size = 48213;
        attachment.createdAt = record.createdAt;
        record.attachments.push_back(attachment);
        record.updatedAt = formatTimestamp(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 37 % 100000));
        const QString folder = root + QStringLiteral("/cases/") + QString::fromStdString(id) + QStringLiteral("_王小明");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/case.json"));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(QByteArray::fromStdString(serializeRecord(recordToJson(record))));
    }
}

// A data folder of `count` cases (writeCases), made once per run.
inline const QString &generatedFolder(int count)
{
    static std::map<int, std::pair<std::unique_ptr<QTemporaryDir>, QString>> folders;
    auto &slot = folders[count];
    if (!slot.first) {
        slot.first = std::make_unique<QTemporaryDir>();
        slot.second = slot.first->path();
        writeCases(slot.second, count);
    }
    return slot.second;
}

// The generated folder with its settings, its files older than the file system's tick.
inline const QString &settledFolder(int count)
{
    const QString &root = generatedFolder(count);
    DataFolderRepository repo(std::make_shared<HostFolderStorage>(root));
    // Only the call that initializes the folder pays for the wait; later calls, or a folder
    // another benchmark has already initialized, skip it.
    if (!repo.isInitialized()) {
        repo.initialize("青禾");
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
    return root;
}

// The store opened on the settled folder of `count` cases, as the program opens one.
struct OpenedStore {
    // The member order matters: the settings file lies in prefsDir and the store points to prefs
    // and clock, so each must be built before its user and destroyed after it.
    QTemporaryDir prefsDir;
    QSettings prefs{prefsDir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat};
    SystemClock clock;
    AppStore store{false, &prefs, clock};

    explicit OpenedStore(int count)
    {
        // The factory must be set before openRoot, so that the folder is opened through it.
        store.setStorageFactory([](const QString &path) { return std::make_shared<HostFolderStorage>(path); });
        store.openRoot(settledFolder(count));
    }
};

} // namespace corvane::bench
