// The release feed and signature texts from the network: a manifest is read or refused
// with a message; versions compare the same both ways; a signature text that is not
// one made by the key is refused with a message, never accepted, never a crash.
#include "fuzz_support.h"
#include "model/update.h"
#include "platform/minisign.h"

#include <QFile>
#include <QTemporaryDir>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    static QTemporaryDir dir;
    static const QString package = [] {
        const QString path = dir.filePath(QStringLiteral("package"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("package bytes");
        return path;
    }();
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const ManifestReading reading = readReleaseManifest(input);
    if (reading.manifest.has_value() == !reading.error.isEmpty())
        fuzz::broken("a manifest that is both or neither read and refused");
    if (reading.manifest) {
        const QString v = reading.manifest->version;
        if (!isVersion(v) || compareVersions(v, v) != 0)
            fuzz::broken("a manifest version that is no version");
    }
    const QString text = QString::fromUtf8(input.left(64));
    const int forward = compareVersions(text, QStringLiteral("1.2.0-beta.1"));
    const int backward = compareVersions(QStringLiteral("1.2.0-beta.1"), text);
    if ((forward > 0) != (backward < 0) || (forward == 0) != (backward == 0))
        fuzz::broken("versions that compare differently both ways");

    (void)readMinisignPublicKey(input);
    MinisignKey key; // all zeros: no input can carry a valid signature by it
    if (verifyMinisignFile(key, input, package).isEmpty())
        fuzz::broken("a signature accepted for a key that signed nothing");
    return 0;
}
