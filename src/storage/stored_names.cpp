// The names things get in the data folder: case numbers, case folders and stored files.
#include "storage/repository_io.h"

#include "model/utf8.h"
#include "platform/path_rules.h"

#include <algorithm>

namespace corvane {

namespace {

bool isFileSystemSpecial(QChar c)
{
    switch (c.unicode()) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

// Cuts after `length` UTF-16 units without splitting a surrogate pair.
QString leftWhole(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    if (length > 0 && text[length - 1].isHighSurrogate())
        --length;
    return text.left(length);
}

} // namespace

std::string formatCaseNumber(const std::string &prefix, const QDate &date, int number)
{
    return prefix + "-" + date.toString(QStringLiteral("yyyyMMdd")).toStdString() + "-"
           + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')).toStdString();
}

QString caseFolderName(const std::string &caseNumber, const std::string &customerName)
{
    QString cleaned;
    for (QChar c : qs(customerName))
        if (!isFileSystemSpecial(c) && !c.isSpace())
            cleaned += c;
    cleaned = leftWhole(cleaned, 20);
    // Windows drops a trailing dot and would find another folder than the one named.
    while (cleaned.endsWith(u'.'))
        cleaned.chop(1);
    if (cleaned.isEmpty())
        return qs(caseNumber);
    return qs(caseNumber) + u'_' + cleaned;
}

namespace repository_io {

void checkCaseNumber(const std::string &caseNumber)
{
    const QString text = qs(caseNumber);
    // A control character (a line feed, say) would end up in a folder name and in
    // calendar files.
    const bool control = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    if (text.isEmpty() || text == u"." || text == u".." || text.contains(u'/') || text.contains(u'\\') || control) {
        QString shown = text;
        for (QChar &c : shown)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = QChar(0xFFFD);
        throw StorageError(QStringLiteral("不合法的路徑：") + shown, StorageErrorCode::InvalidPath);
    }
}

QString cleanCaseFileName(const QString &name)
{
    QString cleaned;
    bool inRun = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            cleaned += c;
            cleaned += name[++i];
            inRun = false;
            continue;
        }
        // A lone surrogate has no form on disk: store (and report) the replacement sign.
        if (c.isSurrogate())
            c = QChar(QChar::ReplacementCharacter);
        if (isFileSystemSpecial(c) || c.unicode() < 0x20) {
            if (!inRun)
                cleaned += u'_';
            inRun = true;
        } else {
            cleaned += c;
            inRun = false;
        }
    }
    // A leading dot would hide the file from listings, and so from the check below that
    // keeps an existing file from being replaced.
    for (qsizetype i = 0; i < cleaned.size() && cleaned[i] == u'.'; ++i)
        cleaned[i] = u'_';
    if (cleaned.trimmed().isEmpty())
        cleaned = QStringLiteral("檔案");
    // Windows drops a trailing dot or space, and then finds another file than the one named.
    for (qsizetype i = cleaned.size() - 1; i >= 0 && (cleaned[i] == u'.' || cleaned[i] == u' '); --i)
        cleaned[i] = u'_';
    // Windows takes "con.txt" for a device: the name is kept readable rather than refused.
    if (isWindowsDeviceName(cleaned)) {
        const qsizetype dot = cleaned.indexOf(u'.');
        cleaned.insert(dot < 0 ? cleaned.size() : dot, u'_');
    }
    return cleaned;
}

// The longest stored name in UTF-8 bytes: the hidden temporary name its write goes
// through ("." + name + ".tmp-" + a process id of up to 10 digits + "-" + 8 hex digits)
// must fit the 255 bytes a file name may have.
constexpr qsizetype kMaxStoredNameBytes = 255 - 25;

// `cleaned` with `suffix` ("_2") before its extension, the stem shortened by whole
// characters until the name fits.
QString fittedCandidate(const QString &cleaned, const QString &suffix)
{
    qsizetype dot = cleaned.lastIndexOf(u'.');
    // An "extension" longer than any real one is part of the name.
    if (dot <= 0 || cleaned.size() - dot > 16)
        dot = cleaned.size();
    QString stem = cleaned.left(dot);
    const QString tail = suffix + cleaned.mid(dot);
    const auto bytes = [](const QString &text) { return text.toUtf8().size(); };
    const qsizetype room = kMaxStoredNameBytes - bytes(tail);
    while (!stem.isEmpty() && bytes(stem) > room) {
        const bool pair = stem.size() >= 2 && stem.back().isLowSurrogate() && stem[stem.size() - 2].isHighSurrogate();
        stem.chop(pair ? 2 : 1);
    }
    if (tail.isEmpty()) // the cut may leave what Windows would drop at the end
        while (stem.endsWith(u' ') || stem.endsWith(u'.'))
            stem.chop(1);
    if (stem.isEmpty())
        stem = QStringLiteral("檔案");
    return stem + tail;
}

} // namespace repository_io

} // namespace corvane
