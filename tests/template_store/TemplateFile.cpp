#include "TemplateFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <stdexcept>

namespace TemplateFile {
namespace {

const QString ConnectionName = QStringLiteral("TemplateFile");

template <typename Work> auto WithDatabase(const QString &path, Work work)
{
    struct Remover
    {
        ~Remover() { QSqlDatabase::removeDatabase(ConnectionName); }
    } remover;
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
    database.setDatabaseName(path);
    if (!database.open())
        throw std::runtime_error(database.lastError().text().toStdString());
    QSqlQuery query(database);
    return work(query);
}

} // namespace

QList<QVariantList> Rows(const QString &path, const QString &sql)
{
    return WithDatabase(path, [&](QSqlQuery &query) {
        if (!query.exec(sql))
            throw std::runtime_error(query.lastError().text().toStdString());
        QList<QVariantList> rows;
        while (query.next()) {
            QVariantList row;
            for (int column = 0; column < query.record().count(); ++column)
                row << query.value(column);
            rows << row;
        }
        return rows;
    });
}

void Exec(const QString &path, const QString &sql)
{
    Rows(path, sql);
}

QString Dump(const QString &path)
{
    QStringList lines;
    for (const char *sql :
         {"select * from card order by card_name", "select * from card_side order by card_name, side",
          "select * from card_field order by card_name, side, camp"})
        for (const QVariantList &row : Rows(path, QString::fromLatin1(sql))) {
            QStringList cells;
            for (const QVariant &cell : row) {
                // Pictures are long: their digest is enough to see a change.
                const QString text = cell.toString();
                cells << (cell.isNull() ? QStringLiteral("NULL")
                          : text.size() <= 64
                              ? text
                              : QString::fromLatin1(
                                    QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha1)
                                        .toHex()));
            }
            lines << cells.join(QLatin1Char('|'));
        }
    return lines.join(QLatin1Char('\n'));
}

QByteArray Sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace TemplateFile
