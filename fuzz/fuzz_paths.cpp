// Paths from the data folder's records and from the user: confined to the folder or
// refused, never a way out of it.
#include "fuzz_support.h"
#include "platform/file_commands.h"
#include "platform/path_rules.h"
#include "storage/folder_storage.h"

#include <QRegularExpression>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QString path = QString::fromUtf8(fuzz::textOf(data, size));
    try {
        // A StorageError is a valid refusal. Any other exception escapes and stops the fuzzer.
        checkRelativePath(path);
    } catch (const StorageError &) {
    }
    struct Root { const char *root; PathFlavor flavor; };
    // The roots cover a POSIX path, a drive letter and a network share, each with the flavor that
    // matches it.
    for (const Root &r : {Root{"/data/folder", PathFlavor::Posix}, Root{"C:\\data\\folder", PathFlavor::Windows},
                          Root{"\\\\nas\\share\\folder", PathFlavor::Windows}}) {
        const QString root = QString::fromLatin1(r.root);
        try {
            const QString resolved = confinePath(root, path, r.flavor);
            if (!resolved.startsWith(root))
                fuzz::broken("a confined path left its root");
            // The prefix test alone would let "/data/folder2" pass for "/data/folder". Here the
            // rest would be "2", which does not start with a separator, so it is caught.
            const QString rest = resolved.mid(root.size());
            if (!rest.isEmpty() && rest[0] != u'/' && rest[0] != u'\\')
                fuzz::broken("a confined path runs into a sibling of its root");
            // Both separators split whatever the flavor, and whole parts are compared, so a name
            // such as "a..b" is allowed.
            for (const QString &part : rest.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
                if (part == QLatin1String(".."))
                    fuzz::broken("a confined path climbs up");
        } catch (const FileCommandError &) {
        }
    }
    return 0;
}
