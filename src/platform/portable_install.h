#pragma once

#include <QString>

#include <optional>

namespace corvane {

// A portable Linux build lives in one folder: the program in bin/ and this marker file
// at the top, which the .deb does not carry.
inline constexpr const char *kPortableMarker = ".corvane-portable";

// The install folder of the program at `executablePath` when it is a portable build.
std::optional<QString> portableInstallRoot(const QString &executablePath);
// Where the version before the last update waits until the new one has started.
QString previousPortableFolder(const QString &root);

// Unpacks the package (.tar.gz of one folder with the portable layout) beside `root`,
// checks that it holds bin/`executable` and the marker, and swaps it in by rename; the
// running version moves to previousPortableFolder. Empty on success, else the reason;
// a failure leaves `root` as it was.
QString installPortablePackage(const QString &package, const QString &root, const QString &executable);

// Called by the new version once it runs: the previous version is no longer needed.
void removePreviousPortableVersion(const QString &root);

} // namespace corvane
