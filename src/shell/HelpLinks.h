#pragma once

#include <QString>
#include <optional>
#include <vector>

struct THelpLink
{
    QString caption;
    QString link;
};

// The help menu's entries from the "help" setting: a JSON array of objects whose
// members "name_" + language and "url_" + language give caption and link.
// Elements that lack either member (or are not objects of strings) are skipped;
// a setting that is empty, not JSON or not an array gives no menu at all.
std::optional<std::vector<THelpLink>> ParseHelpLinks(const QString &setting, const QString &language);
