/*
 * Runs plain SQL on a template database and turns its contents into text or a digest that tests
 * can compare before and after an action. Rows and Exec each open a connection for one call, and
 * Dump builds on Rows, so no connection outlives a call. Sha256 reads the file's bytes without
 * going through SQLite.
 */
#include "TemplateFile.h"

#include "template_store/Sqlite.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <stdexcept>

namespace TemplateFile {

QList<QVariantList> Rows(const QString &path, const QString &sql)
{
    TSqliteConnection database(path, TSqliteConnection::TAccess::ReadWriteCreate);
    TSqliteStatement query(database, sql.toUtf8().constData());
    QList<QVariantList> rows;
    while (query.Next()) {
        QVariantList row;
        for (int column = 0; column < query.Columns(); ++column)
            row << query.Value(column);
        rows << row;
    }
    return rows;
}

void Exec(const QString &path, const QString &sql)
{
    TSqliteConnection(path, TSqliteConnection::TAccess::ReadWriteCreate).Exec(sql.toUtf8());
}

QString Dump(const QString &path)
{
    QStringList lines;
    // Ordered by key, so two dumps differ only when the contents do, not because rows were stored
    // in another order.
    QStringList queries{"select * from card order by card_name",
                        "select * from card_side order by card_name, side",
                        "select * from card_field order by card_name, side, camp"};
    // Files of an earlier version have no options table.
    if (!Rows(path, "select 1 from sqlite_master where type = 'table' and name = 'card_field_option'")
             .isEmpty())
        queries << "select * from card_field_option order by card_name, side, camp, name";
    for (const QString &sql : queries)
        for (const QVariantList &row : Rows(path, sql)) {
            QStringList cells;
            for (const QVariant &cell : row) {
                // Pictures are long: their digest is enough to see a change.
                const QString text = cell.toString();
                // NULL is spelled out to tell it from an empty text. Up to 64 characters are shown
                // as they are, and anything longer becomes 40 hex digits.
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
    // Throws, so that an unreadable file is not taken for an empty one.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace TemplateFile
