#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// Sets one environment variable for as long as the object lives, then puts back
// the value it had, or unsets it again.
class TScopedVariable
{
public:
    TScopedVariable(const char *name, const QString &value)
        : FName(name), FOld(qgetenv(name)), FHadOld(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~TScopedVariable()
    {
        if (FHadOld)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    TScopedVariable(const TScopedVariable &) = delete;
    TScopedVariable &operator=(const TScopedVariable &) = delete;

private:
    const char *FName;
    QByteArray FOld;
    bool FHadOld;
};

// A fresh, empty settings root for one test: PICTORA_CONFIG_HOME points into a
// temporary folder while the object lives and is restored afterwards.
class TScopedConfigHome
{
public:
    TScopedConfigHome() : FVariable("PICTORA_CONFIG_HOME", FDir.path()) {}

    bool isValid() const { return FDir.isValid(); }
    QString path() const { return FDir.path(); }
    QString filePath(const QString &name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
    TScopedVariable FVariable;
};

// A home folder of its own: HOME, the XDG base folders (and with them the documents
// folder) and the settings root all point into a fresh temporary folder while the
// object lives, so nothing a test runs writes into the real home.
class TSandboxedHome
{
public:
    TSandboxedHome()
    {
        const QDir home(FDir.path());
        const std::pair<const char *, QString> variables[] = {
            {"HOME", home.path()},
            {"XDG_CONFIG_HOME", home.filePath(".config")},
            {"XDG_DATA_HOME", home.filePath(".local/share")},
            {"XDG_STATE_HOME", home.filePath(".local/state")},
            {"XDG_CACHE_HOME", home.filePath(".cache")},
            {"XDG_RUNTIME_DIR", home.path()}, // private to the user, as the runtime folder must be
            {"PICTORA_CONFIG_HOME", home.filePath(".config")}};
        for (const auto &[name, value] : variables)
            FVariables.push_back(std::make_unique<TScopedVariable>(name, value));
    }

    bool isValid() const { return FDir.isValid(); }
    QString path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    std::vector<std::unique_ptr<TScopedVariable>> FVariables;
};
