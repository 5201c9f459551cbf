/*
 * Reads and writes named settings in a folder, which is a registry key on Windows and a path under
 * the configuration directory elsewhere. An object holds one open TRegistryAccessor and forwards
 * each call to it, turning text into UTF-8 on the way in and failures into Exception on the way
 * out. The static functions open the folder anew for a single call. The location is worked out
 * whenever a folder is opened, so UseProfile has to run before the first folder that should belong
 * to the profile.
 */
#include "base/APIRegistry.h"

#include "base/Exception.h"
#include "base/RegistryAccessor.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace {

std::string Utf8(const QString &text)
{
    return text.toStdString();
}

// Runs one accessor call, passing its failure on as Exception with the same text.
template <typename Call> auto Passing(Call &&call)
{
    try {
        // Returning the call directly lets the same template serve reads with a result and writes
        // that return void.
        return call();
    } catch (const std::exception &e) {
        throw Exception(QString::fromStdString(e.what()));
    }
}

#ifdef Q_OS_WIN
// The registry has no folder to point elsewhere: a profile is a name its keys carry.
QString &ProfileName()
{
    // One name for the whole process; while it is empty, FolderLocation leaves the folder names
    // unchanged.
    static QString name;
    return name;
}
#endif

} // namespace

// The folder's accessor, or nullptr with the reason in whyNot when the folder cannot be
// opened or created.
std::unique_ptr<TRegistryAccessor> TAPIRegistry::OpenAccessor(const QString &carpeta, bool CanCreate,
                                                              QString &whyNot)
{
    // There are two ways to fail: a null accessor is reported through whyNot, while a
    // std::exception from the call leaves as Exception. On success whyNot is not touched.
    std::string reason;
    std::unique_ptr<TRegistryAccessor> accessor =
        Passing([&] { return OpenSettingsFolder(Utf8(FolderLocation(carpeta)), CanCreate, reason); });
    if (!accessor)
        whyNot = "Error opening \\SYSTEM\\CurrentControlSet\\Services\\" + carpeta + "\n" +
                 QString::fromStdString(reason);
    return accessor;
}

// With the profile "test", folder "App" becomes "App_test" on Windows. Elsewhere it becomes "App"
// inside PICTORA_CONFIG_HOME, or inside the user's general configuration directory when that
// variable is unset or empty.
QString TAPIRegistry::FolderLocation(const QString &carpeta)
{
#ifdef Q_OS_WIN
    return ProfileName().isEmpty() ? carpeta : carpeta + "_" + ProfileName();
#else
    QString root = qEnvironmentVariable("PICTORA_CONFIG_HOME");
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(root).filePath(carpeta);
#endif
}

// Folders that are already open keep the accessor they were opened with. The variable is set for
// the whole process and is inherited by programs it starts later.
void TAPIRegistry::UseProfile(const QString &name, const QString &profileFolder)
{
    // The profile's own files (the settings file elsewhere, the diagnostic log everywhere) live in
    // its folder; on Windows its settings are registry keys of its own.
    qputenv("PICTORA_CONFIG_HOME", QDir::toNativeSeparators(profileFolder).toLocal8Bit());
#ifdef Q_OS_WIN
    ProfileName() = name;
#else
    Q_UNUSED(name);
#endif
}

// Answers nullptr with the reason in whyNot where the public-style opening by constructor would
// throw. An exception raised while opening still gets through.
std::unique_ptr<TAPIRegistry> TAPIRegistry::TryOpen(const QString &carpeta, bool CanCreate, QString &whyNot)
{
    std::unique_ptr<TRegistryAccessor> accessor = OpenAccessor(carpeta, CanCreate, whyNot);
    return accessor ? std::unique_ptr<TAPIRegistry>(new TAPIRegistry(std::move(accessor))) : nullptr;
}

// Takes over an accessor that is already open. It must not be null, because the methods use
// FAccessor without checking; TryOpen tests it first.
TAPIRegistry::TAPIRegistry(std::unique_ptr<TRegistryAccessor> accessor) : FAccessor(std::move(accessor)) {}

TAPIRegistry::TAPIRegistry(const QString &carpeta, bool CanCreate)
{
    QString whyNot;
    FAccessor = OpenAccessor(carpeta, CanCreate, whyNot);
    // Throwing here keeps the rule that a constructed object has an accessor.
    if (!FAccessor)
        throw Exception(whyNot);
}

// Defined here because deleting through the unique_ptr needs the complete TRegistryAccessor type,
// which this file includes.
TAPIRegistry::~TAPIRegistry() = default;

QString TAPIRegistry::ReadString(const QString &name) const
{
    return QString::fromStdString(Passing([&] { return FAccessor->ReadString(Utf8(name)); }));
}

void TAPIRegistry::WriteString(const QString &name, const QString &value)
{
    Passing([&] { FAccessor->WriteString(Utf8(name), Utf8(value)); });
}

// Converts all the pairs first and hands them over in one accessor call, in the order given and
// with duplicate names left in.
void TAPIRegistry::WriteStrings(const std::vector<std::pair<QString, QString>> &values)
{
    TNamedStrings named;
    for (const auto &[name, value] : values)
        named.emplace_back(Utf8(name), Utf8(value));
    Passing([&] { FAccessor->WriteStrings(named); });
}

qint32 TAPIRegistry::ReadInteger(const QString &name) const
{
    return Passing([&] { return FAccessor->ReadInteger(Utf8(name)); });
}

void TAPIRegistry::WriteInteger(const QString &name, qint32 value)
{
    Passing([&] { FAccessor->WriteInteger(Utf8(name), value); });
}

// Booleans are stored as integers: WriteBool writes 1 or 0, but any value other than 0, such as 2,
// reads as true.
bool TAPIRegistry::ReadBool(const QString &name) const
{
    return ReadInteger(name) != 0;
}

void TAPIRegistry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

double TAPIRegistry::ReadFloat(const QString &name) const
{
    return Passing([&] { return FAccessor->ReadFloat(Utf8(name)); });
}

void TAPIRegistry::WriteFloat(const QString &name, double value)
{
    Passing([&] { FAccessor->WriteFloat(Utf8(name), value); });
}

bool TAPIRegistry::ValueExists(const QString &name) const
{
    return Passing([&] { return FAccessor->ValueExists(Utf8(name)); });
}

void TAPIRegistry::DeleteValue(const QString &name)
{
    Passing([&] { FAccessor->DeleteValue(Utf8(name)); });
}

// Opens with CanCreate set, as the other static functions do, so even a read may create the
// folder. The temporary object releases its accessor at the end of the statement.
QString TAPIRegistry::GetString(const QString &carpeta, const QString &name)
{
    return TAPIRegistry(carpeta, true).ReadString(name);
}

void TAPIRegistry::SetString(const QString &carpeta, const QString &name, const QString &value)
{
    TAPIRegistry(carpeta, true).WriteString(name, value);
}

qint32 TAPIRegistry::GetInteger(const QString &carpeta, const QString &name)
{
    TAPIRegistry folder(carpeta, true);
    // Rejects a value that is not of the integer kind before reading it, with the message for a
    // missing integer. The member ReadInteger makes no such check itself.
    if (Passing([&] { return folder.FAccessor->ValueKind(Utf8(name)); }) != TValueKind::Integer)
        throw Exception(QString::fromStdString(MissingIntegerMessage(Utf8(name))));
    return folder.ReadInteger(name);
}

void TAPIRegistry::SetInteger(const QString &carpeta, const QString &name, qint32 value)
{
    TAPIRegistry(carpeta, true).WriteInteger(name, value);
}

// Any Exception, from opening the folder or from reading, becomes false, so a caller cannot tell a
// failure from a stored 0. GetBoolExcept lets the failure through.
bool TAPIRegistry::GetBool(const QString &carpeta, const QString &name)
{
    try {
        return GetBoolExcept(carpeta, name);
    } catch (const Exception &) {
        return false;
    }
}

bool TAPIRegistry::GetBoolExcept(const QString &carpeta, const QString &name)
{
    return TAPIRegistry(carpeta, true).ReadBool(name);
}

void TAPIRegistry::SetBool(const QString &carpeta, const QString &name, bool value)
{
    TAPIRegistry(carpeta, true).WriteBool(name, value);
}

void TAPIRegistry::DelValue(const QString &carpeta, const QString &name)
{
    TAPIRegistry(carpeta, true).DeleteValue(name);
}

QString TAPIRegistry::AddJSONEscapeCodes(const QString &Name)
{
    QString escaped = Name;
    // Backslashes must be doubled before quotes are escaped. A quote becomes a backslash and a
    // quote; in the other order that new backslash would be doubled too, leaving the quote
    // unescaped.
    escaped.replace("\\", "\\\\");
    escaped.replace("\"", "\\\"");
    return escaped;
}
