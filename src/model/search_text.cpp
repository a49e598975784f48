#include "model/search_text.h"

namespace corvane {

namespace {

// Variants that both occur in names and addresses typed in Taiwan, folded to the form
// the household registration uses. All are in the Basic Multilingual Plane.
char16_t commonForm(char16_t c)
{
    switch (c) {
    case u'臺': return u'台';
    case u'峯': return u'峰';
    case u'裏': return u'裡';
    case u'衞': return u'衛';
    case u'羣': return u'群';
    case u'黄': return u'黃';
    case u'温': return u'溫';
    case u'鄕': return u'鄉';
    case u'啓': return u'啟';
    case u'舘': return u'館';
    default: return c;
    }
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9'; // full-width digits are plain ones after NFKC
}

// What people put between the groups of a phone number.
bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'-':
    case u'(':
    case u')':
    case u'\u2010': // hyphen
    case u'\u2011': // non-breaking hyphen
    case u'\u2012': // figure dash
    case u'\u2013': // en dash
    case u'\u2014': // em dash
    case u'\u2212': // minus sign
        return true;
    default:
        return false;
    }
}

QString fold(const QString &text)
{
    QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    QString out;
    out.reserve(folded.size());
    const qsizetype n = folded.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = folded.at(i);
        if (c == u'(' && i + 1 < n && isDigit(folded.at(i + 1))) {
            ++i; // an area code's "(02)"
            continue;
        }
        if (isSeparator(c) && !out.isEmpty() && isDigit(out.back())) {
            qsizetype end = i;
            while (end < n && isSeparator(folded.at(end)))
                ++end;
            // Between digits, or after the last digit typed so far ("0912-" while typing).
            if (end == n || isDigit(folded.at(end))) {
                i = end;
                continue;
            }
            out.append(QStringView(folded).mid(i, end - i));
            i = end;
            continue;
        }
        out.append(QChar(commonForm(c.unicode())));
        ++i;
    }
    return out;
}

} // namespace

QString searchText(const QString &text)
{
    return fold(text);
}

QString searchQuery(const QString &typed)
{
    // Folded first: NFKC turns an ideographic space into a plain one, and the trim takes both.
    return fold(typed).trimmed();
}

} // namespace corvane
