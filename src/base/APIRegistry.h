#pragma once

#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TRegistryAccessor;

// The settings store: one open settings folder (the registry key on Windows, a JSON
// file elsewhere) with typed named values. Failures are Exception.
class TAPIRegistry
{
public:
    // Opens "\SYSTEM\CurrentControlSet\Services\" + carpeta, creating it when CanCreate.
    TAPIRegistry(const QString &carpeta, bool CanCreate);
    // As the constructor, but a folder that cannot be opened or created answers nullptr
    // with the reason in whyNot; other failures (a damaged settings file) still throw.
    static std::unique_ptr<TAPIRegistry> TryOpen(const QString &carpeta, bool CanCreate, QString &whyNot);
    ~TAPIRegistry();
    TAPIRegistry(const TAPIRegistry &) = delete;
    TAPIRegistry &operator=(const TAPIRegistry &) = delete;

    QString ReadString(const QString &name) const; // missing: ""
    void WriteString(const QString &name, const QString &value);
    // All of them or, where the backend cannot promise that, one after the other.
    void WriteStrings(const std::vector<std::pair<QString, QString>> &values);
    qint32 ReadInteger(const QString &name) const;
    void WriteInteger(const QString &name, qint32 value);
    bool ReadBool(const QString &name) const; // an integer; non-zero is true
    void WriteBool(const QString &name, bool value);
    double ReadFloat(const QString &name) const;
    void WriteFloat(const QString &name, double value);
    bool ValueExists(const QString &name) const;
    void DeleteValue(const QString &name); // missing: nothing happens

    // Each opens the folder (creating it), does one thing and closes it again.
    static QString GetString(const QString &carpeta, const QString &name);
    static void SetString(const QString &carpeta, const QString &name, const QString &value);
    static qint32 GetInteger(const QString &carpeta, const QString &name);
    static void SetInteger(const QString &carpeta, const QString &name, qint32 value);
    static bool GetBool(const QString &carpeta, const QString &name); // any failure: false
    static bool GetBoolExcept(const QString &carpeta, const QString &name);
    static void SetBool(const QString &carpeta, const QString &name, bool value);
    static void DelValue(const QString &carpeta, const QString &name);

    static QString AddJSONEscapeCodes(const QString &Name);

    // Where the folder lives: the folder name on Windows (with the profile's name after it
    // once UseProfile was called); elsewhere the folder's path under $PICTORA_CONFIG_HOME,
    // or the user's configuration folder when it is unset.
    static QString FolderLocation(const QString &carpeta);
    // From now on every folder opens in a profile of its own, never in the operator's
    // settings: on Windows the registry keys "<folder>_<name>", elsewhere the folders
    // under profileFolder. profileFolder becomes $PICTORA_CONFIG_HOME, which also holds the
    // profile's diagnostic log.
    static void UseProfile(const QString &name, const QString &profileFolder);

private:
    explicit TAPIRegistry(std::unique_ptr<TRegistryAccessor> accessor);
    static std::unique_ptr<TRegistryAccessor> OpenAccessor(const QString &carpeta, bool CanCreate,
                                                           QString &whyNot);

    std::unique_ptr<TRegistryAccessor> FAccessor;
};
