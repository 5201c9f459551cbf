#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// An ini file held in memory: sections and key names match in any case, values
// exactly. Every set writes the whole file at once.
class TTavIni
{
public:
    explicit TTavIni(const QString &fitxer_configuracio);

    QString getStr(const QString &config_label, const QString &config_parameter, const QString &def) const;
    int getInt(const QString &config_label, const QString &config_parameter, int def) const;
    bool getBool(const QString &config_label, const QString &config_parameter, bool def) const;
    QDateTime getDateTime(const QString &config_label, const QString &config_parameter,
                          const QDateTime &def) const;

    // Each throws Exception when the file cannot be written.
    void setStr(const QString &config_label, const QString &config_parameter, const QString &value);
    void setInt(const QString &config_label, const QString &config_parameter, int value);
    void setBool(const QString &config_label, const QString &config_parameter, bool value);
    void setDateTime(const QString &config_label, const QString &config_parameter, const QDateTime &value);

    // The key names of a section, in file order.
    void ReadSection(const QString &Section, QStringList &Strings) const;
    // Reads the file again; a missing file is an empty one.
    void update();

private:
    struct TSection
    {
        QString name;
        std::vector<std::pair<QString, QString>> values;
    };

    const QString *Find(const QString &section, const QString &key) const;
    TSection &SectionNamed(const QString &section);
    static void Put(TSection &section, const QString &key, const QString &value);
    void Write() const;

    QString fitxerConfiguracio;
    std::vector<TSection> fitxerINI;
};
