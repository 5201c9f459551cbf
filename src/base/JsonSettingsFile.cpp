#include "base/JsonSettingsFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <unistd.h>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const char *TypeName(TValueKind kind)
{
    switch (kind) {
    case TValueKind::String:
        return "string";
    case TValueKind::Integer:
        return "integer";
    case TValueKind::Float:
        return "float";
    default:
        return "";
    }
}

TValueKind KindFromTypeName(const std::string &type)
{
    for (TValueKind kind : {TValueKind::String, TValueKind::Integer, TValueKind::Float})
        if (type == TypeName(kind))
            return kind;
    return TValueKind::Missing;
}

bool FitsKind(const json &value, TValueKind kind)
{
    switch (kind) {
    case TValueKind::String:
        return value.is_string();
    case TValueKind::Integer:
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max());
        return value.is_number_integer() &&
               value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
               value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    case TValueKind::Float:
        return value.is_number();
    default:
        return false;
    }
}

std::runtime_error Damaged(const std::string &path, const std::string &what)
{
    return std::runtime_error("The settings file \"" + path + "\" is damaged (" + what +
                              "). Repair it or move it away; the program then starts with default settings.");
}

std::runtime_error WriteFailed(const std::string &path, const std::string &what)
{
    return std::runtime_error("Cannot write the settings file \"" + path + "\": " + what +
                              ". Check that the folder is writable and the disk has free space; the previous "
                              "settings are kept.");
}

// Reads and checks the whole file; a missing file is an empty folder.
json Load(const std::string &path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
        return json::object();
    if (!fs::is_regular_file(status))
        throw std::runtime_error("The settings file \"" + path +
                                 "\" is not a file. Move away what stands in its place.");
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad())
        throw std::runtime_error("Cannot read the settings file \"" + path +
                                 "\". Check that it is readable.");

    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error &e) {
        throw Damaged(path, std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object())
        throw Damaged(path, "the top level is not an object");
    for (const auto &[name, entry] : doc.items()) {
        const bool typed = entry.is_object() && entry.size() == 2 && entry.contains("type") &&
                           entry["type"].is_string() && entry.contains("value");
        const TValueKind kind =
            typed ? KindFromTypeName(entry["type"].get<std::string>()) : TValueKind::Missing;
        if (kind == TValueKind::Missing || !FitsKind(entry["value"], kind))
            throw Damaged(path, "the value \"" + name +
                                    "\" is not {\"type\": \"string\"|\"integer\"|\"float\", \"value\": ...} "
                                    "with a value of that type");
    }
    return doc;
}

// Writes to a temporary file in the same folder and renames it over the old one,
// so a crash or a full disk never leaves a half-written settings file.
void Save(const std::string &folder, const std::string &path, const json &doc)
{
    std::string text;
    try {
        text = doc.dump(2) + "\n";
    } catch (const json::exception &e) {
        throw WriteFailed(path, e.what());
    }

    std::string temp = (fs::path(folder) / ".settings.json.XXXXXX").string();
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        throw WriteFailed(path, std::strerror(errno));

    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return WriteFailed(path, std::strerror(error));
    };
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw fail(errno);
        }
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0)
        throw fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw WriteFailed(path, std::strerror(error));
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw WriteFailed(path, std::strerror(error));
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

const json *Entry(const json &doc, const std::string &name)
{
    const auto it = doc.find(name);
    return it == doc.end() ? nullptr : &*it;
}

TValueKind KindOf(const json *entry)
{
    return entry ? KindFromTypeName((*entry)["type"].get<std::string>()) : TValueKind::Missing;
}

// The entry `name` when it holds `wanted`; nullptr when missing; throws on another type.
const json *TypedEntry(const json &doc, const std::string &name, TValueKind wanted)
{
    const json *entry = Entry(doc, name);
    const TValueKind stored = KindOf(entry);
    if (stored != TValueKind::Missing && stored != wanted)
        throw std::runtime_error(WrongKindMessage(name, stored, wanted));
    return entry;
}

json MakeEntry(TValueKind kind, json value)
{
    return json{{"type", TypeName(kind)}, {"value", std::move(value)}};
}

const char *const kFolderAdvice = "Move away what stands in its place, or point PICTORA_CONFIG_HOME at a "
                                  "writable folder.";

} // namespace

TJsonSettingsFile::TJsonSettingsFile(const std::string &folder)
    : FFolder(folder), FPath((fs::path(folder) / FileName).string())
{
    Load(FPath);
}

TValueKind TJsonSettingsFile::ValueKind(const std::string &name) const
{
    const json doc = Load(FPath);
    return KindOf(Entry(doc, name));
}

std::string TJsonSettingsFile::ReadString(const std::string &name) const
{
    const json doc = Load(FPath);
    const json *entry = TypedEntry(doc, name, TValueKind::String);
    return entry ? (*entry)["value"].get<std::string>() : std::string();
}

void TJsonSettingsFile::WriteString(const std::string &name, const std::string &value)
{
    json doc = Load(FPath);
    doc[name] = MakeEntry(TValueKind::String, value);
    Save(FFolder, FPath, doc);
}

std::int32_t TJsonSettingsFile::ReadInteger(const std::string &name) const
{
    const json doc = Load(FPath);
    const json *entry = TypedEntry(doc, name, TValueKind::Integer);
    if (!entry)
        throw std::runtime_error(MissingIntegerMessage(name));
    return (*entry)["value"].get<std::int32_t>();
}

void TJsonSettingsFile::WriteInteger(const std::string &name, std::int32_t value)
{
    json doc = Load(FPath);
    doc[name] = MakeEntry(TValueKind::Integer, value);
    Save(FFolder, FPath, doc);
}

double TJsonSettingsFile::ReadFloat(const std::string &name) const
{
    const json doc = Load(FPath);
    const json *entry = TypedEntry(doc, name, TValueKind::Float);
    if (!entry)
        throw std::runtime_error(MissingFloatMessage(name));
    return (*entry)["value"].get<double>();
}

void TJsonSettingsFile::WriteFloat(const std::string &name, double value)
{
    // JSON has no NaN or infinity: writing one would leave a file that cannot be read back.
    if (!std::isfinite(value))
        throw std::runtime_error("The setting \"" + name + "\" cannot hold " + std::to_string(value) +
                                 ": only finite numbers can be stored.");
    json doc = Load(FPath);
    doc[name] = MakeEntry(TValueKind::Float, value);
    Save(FFolder, FPath, doc);
}

void TJsonSettingsFile::DeleteValue(const std::string &name)
{
    json doc = Load(FPath);
    if (doc.erase(name) != 0)
        Save(FFolder, FPath, doc);
}

std::unique_ptr<TRegistryAccessor> OpenSettingsFolder(const std::string &location, bool canCreate,
                                                      std::string &whyNot)
{
    std::error_code error;
    if (canCreate)
        fs::create_directories(location, error);
    if (error) {
        whyNot = "Cannot create the folder \"" + location + "\": " + error.message() + ". " + kFolderAdvice;
        return nullptr;
    }
    if (!fs::is_directory(location, error)) {
        whyNot = "\"" + location + "\" is not an existing folder.";
        return nullptr;
    }
    return std::make_unique<TJsonSettingsFile>(location);
}
