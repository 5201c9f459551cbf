#pragma once

#include <QFile>
#include <QString>

// Takes every write permission off a file or folder for the scope, as an operator would.
class TWriteProtected
{
public:
    explicit TWriteProtected(const QString &path) : FPath(path), FPermissions(QFile::permissions(path))
    {
        QFile::setPermissions(FPath, FPermissions & ~(QFile::WriteOwner | QFile::WriteUser |
                                                      QFile::WriteGroup | QFile::WriteOther));
    }
    ~TWriteProtected() { QFile::setPermissions(FPath, FPermissions); }
    TWriteProtected(const TWriteProtected &) = delete;
    TWriteProtected &operator=(const TWriteProtected &) = delete;

private:
    QString FPath;
    QFile::Permissions FPermissions;
};
