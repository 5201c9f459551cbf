/*
 * Looks for the filter text in a user's id, name and group name. The constructor folds the text
 * once and OccursIn folds the other side as it compares, so both must go through FoldAscii or
 * capitals would stop matching.
 */
#include "shell/UserFilter.h"

namespace {

inline char16_t FoldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

TUserFilter::TUserFilter(const QString &text) : FText(LowerAscii(text)) {}

QString TUserFilter::LowerAscii(const QString &text)
{
    QString lowered = text;
    for (QChar &c : lowered)
        c = QChar(FoldAscii(c.unicode()));
    return lowered;
}

bool TUserFilter::Matches(QStringView userId, QStringView name, QStringView groupName) const
{
    return FText.isEmpty() || OccursIn(userId) || OccursIn(name) || OccursIn(groupName);
}

// Folds the haystack while comparing, so filtering a large site allocates nothing.
bool TUserFilter::OccursIn(QStringView text) const
{
    const qsizetype needle = FText.size();
    const char16_t *pattern = reinterpret_cast<const char16_t *>(FText.constData());
    // Five characters and a needle of three give starts 0, 1 and 2; a text shorter than the needle
    // gives none.
    for (qsizetype start = 0; start + needle <= text.size(); ++start) {
        qsizetype i = 0;
        while (i < needle && FoldAscii(text[start + i].unicode()) == pattern[i])
            ++i;
        if (i == needle)
            return true;
    }
    return false;
}
