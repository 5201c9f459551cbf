#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh, empty settings root for one test: PICTORA_CONFIG_HOME points into a
// temporary folder while the object lives and is restored afterwards.
class TScopedConfigHome
{
public:
    TScopedConfigHome()
        : FOld(qgetenv("PICTORA_CONFIG_HOME")), FHadOld(qEnvironmentVariableIsSet("PICTORA_CONFIG_HOME"))
    {
        qputenv("PICTORA_CONFIG_HOME", FDir.path().toUtf8());
    }
    ~TScopedConfigHome()
    {
        if (FHadOld)
            qputenv("PICTORA_CONFIG_HOME", FOld);
        else
            qunsetenv("PICTORA_CONFIG_HOME");
    }
    TScopedConfigHome(const TScopedConfigHome &) = delete;
    TScopedConfigHome &operator=(const TScopedConfigHome &) = delete;

    bool isValid() const { return FDir.isValid(); }
    QString path() const { return FDir.path(); }
    QString filePath(const QString &name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
    QByteArray FOld;
    bool FHadOld;
};
