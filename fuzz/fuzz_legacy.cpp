// Exports of the earlier browser version, however odd: converting and importing them
// never crashes, and every case created has a number that is a plain folder name.
#include "fuzz_support.h"
#include "storage/data_folder_repository.h"
#include "storage/legacy_import.h"
#include "storage/memory_folder_storage.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    DataFolderRepository repo(std::make_shared<MemoryFolderStorage>());
    repo.initialize("青禾");
    try {
        importLegacyRecords(repo, fuzz::textOf(data, size));
    } catch (const AppError &) {
        return 0;
    }
    for (const QString &folder : repo.storage().listDirs(QStringLiteral("cases"))) {
        for (QChar c : folder)
            if (c.unicode() < 0x20 || c == u'/' || c == u'\\')
                fuzz::broken("a case folder name holds a control character or a separator");
    }
    return 0;
}
