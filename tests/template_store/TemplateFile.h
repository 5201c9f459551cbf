#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// Direct access to a template database file, bypassing TdmDDBB, so tests can
// check what really is on disk and plant rows the program would never write.
// Each call opens and closes its own connection (TdmDDBB must be disconnected).
namespace TemplateFile {

QList<QVariantList> Rows(const QString &path, const QString &sql);
void Exec(const QString &path, const QString &sql);

// Every row of the three tables in key order, one line each.
QString Dump(const QString &path);

QByteArray Sha256(const QString &path);

} // namespace TemplateFile
