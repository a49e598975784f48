#pragma once

#include "store/demo_data.h"
#include "store/store_state.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class BackupJobs;
class ConflictFiles;
class FolderStorage;
class FolderWatch;
class Notices;
class Renumberings;

struct StartOptions {
    bool demo = false;       // preview only: open the demonstration folder
    QString industry;        // template of the demonstration data
    // Pictures for the demonstration cases (JPEG); drawn by the caller, which has the
    // means to paint.
    std::vector<DemoPhoto> demoPhotos;
    QByteArray demoSignature; // PNG of a drawn signature for the signed sample quote
    // Or the means to draw them when the demonstration folder is filled, which may be
    // beside the window; called at most once.
    using DrawDemoPictures = std::function<void(std::vector<DemoPhoto> &photos, QByteArray &signature)>;
    DrawDemoPictures drawDemoPictures;
};

// The in-memory demonstration folder's name, which openRoot fills before reading.
bool isDemonstrationFolder(const QString &path);

// Which folder is open: the one remembered or chosen, read whole (beside the window when
// asked) before it replaces the one shown, then looked at for leftovers and conflict copies.
class FolderOpening {
public:
    FolderOpening(StoreState &state, Notices &notices, Renumberings &renumberings, ConflictFiles &conflicts,
                  FolderWatch &watch, BackupJobs &backups);
    ~FolderOpening();

    using FolderChooser = std::function<std::optional<QString>()>;
    using StorageFactory = std::function<std::shared_ptr<FolderStorage>(const QString &path)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    void setStorageFactory(StorageFactory factory) { m_storageFactory = std::move(factory); }
    void setKeptVersionsFolder(const QString &folder) { m_keptVersionsFolder = folder; }
    void setOpensInBackground(bool inBackground) { m_inBackground = inBackground; }
    bool opening() const { return m_openJobOwner != nullptr; }
    bool checking() const { return m_checking; }

    void start(const StartOptions &options);
    void openRoot(const QString &path);
    void chooseRoot();
    void closeRoot();

private:
    struct Opened;
    static std::shared_ptr<DataFolderRepository> makeRepository(const StorageFactory &factory, bool desktop,
                                                                const QString &path, const QString &keptVersions);
    void openRootInBackground(const QString &path);
    // Takes over a folder read whole.
    void adopt(const std::shared_ptr<DataFolderRepository> &repo, const QString &path, FolderState state);
    // Finds the unsaved edits of the folder just opened kept from last time.
    void offerJournal();

    StoreState &m_state;
    Notices &m_notices;
    Renumberings &m_renumberings;
    ConflictFiles &m_conflicts;
    FolderWatch &m_watch;
    BackupJobs &m_backups;
    QString m_keptVersionsFolder;
    QObject *m_checkJobOwner = nullptr;
    bool m_checking = false;
    QObject *m_openJobOwner = nullptr;
    bool m_inBackground = false;
    QString m_demoIndustry;
    std::vector<DemoPhoto> m_demoPhotos;
    QByteArray m_demoSignature;
    StartOptions::DrawDemoPictures m_drawDemoPictures;
    FolderChooser m_chooseFolder;
    StorageFactory m_storageFactory;
};

} // namespace corvane
