/*
 * Parses an ini file into a list of sections with key and value pairs, answers lookups from that
 * list and rewrites the whole file on each set. The typed getters build on getStr, which asks
 * Find; the typed setters turn their value into text for setStr, which stores it and calls Write.
 * Comment lines are not kept in the list, so a set writes the file without them.
 */
#include "encoder/UIniFiles.h"

#include "base/Exception.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TTavIni::TTavIni(const QString &fitxer_configuracio) : fitxerConfiguracio(fitxer_configuracio)
{
    update();
}

void TTavIni::update()
{
    // Cleared before the open, so a missing file leaves no old values behind.
    fitxerINI.clear();
    QFile file(fitxerConfiguracio);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // Points into fitxerINI, whose elements may move when SectionNamed adds one. The pointer stays
    // valid because each header line sets it anew and nothing else in the loop adds a section.
    TSection *current = nullptr;
    for (const QString &rawLine : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            // A repeated header returns the section already there, so the keys of both are merged.
            current = &SectionNamed(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        // The first equals sign splits: "a=b=c" gives key "a" and value "b=c".
        const int equals = int(line.indexOf('='));
        if (!current || equals <= 0)
            continue; // a line outside a section or without a key says nothing
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        Put(*current, key, value); // a repeated key: the last one wins
    }
}

// The result points into fitxerINI, so use it before the next set or update.
const QString *TTavIni::Find(const QString &section, const QString &key) const
{
    for (const TSection &s : fitxerINI) {
        if (!SameName(s.name, section))
            continue;
        for (const auto &value : s.values)
            if (SameName(value.first, key))
                return &value.second;
    }
    return nullptr;
}

void TTavIni::Put(TSection &section, const QString &key, const QString &value)
{
    for (auto &existing : section.values) {
        if (SameName(existing.first, key)) {
            // The key keeps its place and its first spelling in the file.
            existing.second = value;
            return;
        }
    }
    section.values.emplace_back(key, value);
}

TTavIni::TSection &TTavIni::SectionNamed(const QString &section)
{
    for (TSection &s : fitxerINI)
        if (SameName(s.name, section))
            return s;
    fitxerINI.push_back(TSection{section, {}});
    return fitxerINI.back();
}

QString TTavIni::getStr(const QString &config_label, const QString &config_parameter,
                        const QString &def) const
{
    const QString *value = Find(config_label, config_parameter);
    // A key present with an empty value gives the empty text, not def.
    return value ? *value : def;
}

int TTavIni::getInt(const QString &config_label, const QString &config_parameter, int def) const
{
    bool ok = false;
    // A missing key, text such as "abc" or "0x10" and a number too large for int all fail toInt
    // and give def.
    const int value = getStr(config_label, config_parameter, QString()).toInt(&ok, 10);
    return ok ? value : def;
}

bool TTavIni::getBool(const QString &config_label, const QString &config_parameter, bool def) const
{
    // Any number but 0 is true; the word "true" is not a number and gives def.
    return getInt(config_label, config_parameter, def ? 1 : 0) != 0;
}

QDateTime TTavIni::getDateTime(const QString &config_label, const QString &config_parameter,
                               const QDateTime &def) const
{
    const QDateTime value =
        QDateTime::fromString(getStr(config_label, config_parameter, QString()), Qt::ISODate);
    return value.isValid() ? value : def;
}

void TTavIni::setStr(const QString &config_label, const QString &config_parameter, const QString &value)
{
    Put(SectionNamed(config_label), config_parameter, value);
    Write();
}

void TTavIni::setInt(const QString &config_label, const QString &config_parameter, int value)
{
    setStr(config_label, config_parameter, QString::number(value));
}

void TTavIni::setBool(const QString &config_label, const QString &config_parameter, bool value)
{
    setStr(config_label, config_parameter, value ? "1" : "0");
}

void TTavIni::setDateTime(const QString &config_label, const QString &config_parameter,
                          const QDateTime &value)
{
    // ISODate carries whole seconds, so milliseconds are lost on the way to the file.
    setStr(config_label, config_parameter, value.toString(Qt::ISODate));
}

void TTavIni::ReadSection(const QString &Section, QStringList &Strings) const
{
    Strings.clear();
    for (const TSection &s : fitxerINI)
        if (SameName(s.name, Section))
            for (const auto &value : s.values)
                Strings << value.first;
}

void TTavIni::Write() const
{
    QString text;
    for (const TSection &s : fitxerINI) {
        if (!text.isEmpty())
            text += '\n';
        text += '[' + s.name + "]\n";
        for (const auto &value : s.values)
            text += value.first + '=' + value.second + '\n';
    }
    // QSaveFile writes to a temporary file and replaces the real one in commit, so a failed write
    // leaves the old settings whole.
    QSaveFile file(fitxerConfiguracio);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw Exception("The settings file \"" + QDir::toNativeSeparators(fitxerConfiguracio) +
                        "\" cannot be written: " + file.errorString() +
                        ". Check that the folder exists and that you may write there.");
}
