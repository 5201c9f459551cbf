/*
 * Keeps typed settings in one JSON file and treats the file, not memory, as the truth. Readers
 * load and check the whole document, then pick one entry from it. Writers go through Update, which
 * refuses read-only targets, takes the lock, loads, applies the change and lets Save swap in a new
 * file. Since Load accepts only well-formed entries, the code after it uses "type" and "value"
 * without checking again. Failures are thrown as std::runtime_error, except for a folder that
 * cannot be opened, which OpenSettingsFolder reports through whyNot.
 */
#include "base/JsonSettingsFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// These names are stored in the file and matched again by KindFromTypeName, so changing one would
// make existing files count as damaged.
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

// The match is exact: "Integer" with a capital is unknown. Unknown names answer Missing, which
// Load treats as damage.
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
        // Non-negative numbers are parsed as unsigned and need their own test:
        // 18446744073709551615 read as a signed 64-bit number would turn into -1 and pass. Here
        // 2147483647 fits and 2147483648 does not.
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max());
        return value.is_number_integer() &&
               value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
               value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    case TValueKind::Float:
        // Whole numbers count too, so a float edited by hand to 2 instead of 2.0 stays valid.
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

std::runtime_error ReadOnly(const std::string &path, const std::string &what)
{
    return std::runtime_error("Cannot write the settings file \"" + path + "\": " + what +
                              ". Settings made read-only are never changed: make it writable to let the "
                              "program save them; the previous settings are kept.");
}

// Why the permission bits of `path` forbid writing it, or "" when they allow it or it
// does not exist. The bits are read, not tried: an administrator's write would pass,
// and a file or folder the operator made read-only must stay untouched even so.
std::string ReadOnlyReason(const std::string &path, const std::string &what)
{
    struct stat st = {};
    // Only a missing path counts as free to write. Any other failure, such as a parent folder that
    // may not be searched, becomes a reason to refuse.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : what + " cannot be examined (" + std::strerror(errno) + ")";
    // The owner is judged by the owner's bit alone, so mode 0464 is read-only for its owner
    // although the group may write. For anyone else any write bit passes here, and the access
    // check below decides whether it applies to them.
    const mode_t writeBits = st.st_uid == ::geteuid() ? S_IWUSR : (S_IWUSR | S_IWGRP | S_IWOTH);
    if ((st.st_mode & writeBits) == 0)
        return what + " is read-only";
    // The bits do not tell everything: a read-only mount also forbids writing. AT_EACCESS asks for
    // the effective user, the same one compared above; the default would be the real user.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return what + " is not writable (" + std::strerror(errno) + ")";
    return std::string();
}

// Both must be checked. Save replaces the file by a rename, which needs write permission on the
// folder only, so a read-only file would otherwise be replaced without any error.
void RefuseReadOnly(const std::string &folder, const std::string &path)
{
    for (const std::string &reason :
         {ReadOnlyReason(path, "the file"), ReadOnlyReason(folder, "the folder \"" + folder + "\"")})
        if (!reason.empty())
            throw ReadOnly(path, reason);
}

// Holds an exclusive lock on the lock file next to the settings file while it lives,
// so the read-change-write of one process never overlaps another's. The system
// releases the lock of a process that dies; the lock file itself stays.
class TFileLock
{
public:
    // flock needs no write access, so the file is opened for reading. The lock belongs to this one
    // open descriptor, which makes two locks within the same process exclude each other as well;
    // taking a second one while holding the first would wait forever.
    TFileLock(const std::string &lockPath, const std::string &settingsPath)
        : FFd(::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600))
    {
        if (FFd < 0)
            throw WriteFailed(settingsPath,
                              "its lock file cannot be opened (" + std::string(std::strerror(errno)) + ")");
        while (::flock(FFd, LOCK_EX) != 0) {
            // A signal can interrupt the wait, which is then simply resumed. There is no time
            // limit.
            if (errno != EINTR) {
                // errno is saved because close may change it. The destructor does not run when the
                // constructor throws, so the descriptor is closed here.
                const int error = errno;
                ::close(FFd);
                throw WriteFailed(settingsPath, "its lock file cannot be locked (" +
                                                    std::string(std::strerror(error)) + ")");
            }
        }
    }
    // Closing releases the lock. Deleting the file as well would let a process still waiting on
    // the old file and one creating a new file both hold "the" lock.
    ~TFileLock() { ::close(FFd); }
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

private:
    int FFd;
};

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
    // Checked after reading, because a file that failed to open reads as empty text and would be
    // reported as invalid JSON. Reaching the end sets other flags, so only bad() counts as a read
    // error.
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
        // The order matters: the subscript needs an object that has the key. Exactly two members
        // are allowed, so an entry with an extra one is refused.
        const bool typed = entry.is_object() && entry.size() == 2 && entry.contains("type") &&
                           entry["type"].is_string() && entry.contains("value");
        const TValueKind kind =
            typed ? KindFromTypeName(entry["type"].get<std::string>()) : TValueKind::Missing;
        // One bad entry refuses the whole file. As Update loads before it saves, a damaged file is
        // never overwritten with what could be read of it.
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
        // dump throws on text that is not valid UTF-8. Doing this first means no temporary file
        // exists yet at that point.
        text = doc.dump(2) + "\n";
    } catch (const json::exception &e) {
        throw WriteFailed(path, e.what());
    }

    // mkstemp replaces the X's in this string, so from then on temp holds the real name. It must
    // lie in the same folder because a rename cannot cross file systems.
    std::string temp = (fs::path(folder) / ".settings.json.XXXXXX").string();
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        throw WriteFailed(path, std::strerror(errno));

    // Cleans up and builds the exception for the caller to throw. The error comes in as an
    // argument, so it is read from errno before close and unlink can change it.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return WriteFailed(path, std::strerror(error));
    };
    // A new file is private to the user (mkstemp's 0600); a replaced one keeps the mode it had.
    struct stat old = {};
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644. When stat
    // fails there is no mode to copy.
    if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        throw fail(errno);
    // write may take less than it was given: if 600 of 1000 bytes go out, the next round starts at
    // byte 600.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw fail(errno);
        }
        done += std::size_t(n);
    }
    // The content must reach the disk before the rename, or a power failure could leave the
    // settings name on an incomplete file.
    if (::fsync(fd) != 0)
        throw fail(errno);
    // fail is not used from here on, as it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw WriteFailed(path, std::strerror(error));
    }
    // Up to this point the old settings file is untouched; readers see either the old file or the
    // new one.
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

// The pointer leads into doc and is valid only while doc lives and is not changed, which is why
// the readers keep the document in a local variable.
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
    // Nothing is converted between kinds: a setting stored as "integer" throws when read as a
    // float.
    if (stored != TValueKind::Missing && stored != wanted)
        throw std::runtime_error(WrongKindMessage(name, stored, wanted));
    return entry;
}

json MakeEntry(TValueKind kind, json value)
{
    // Two pairs that each begin with a string make a JSON object, with just the two members Load
    // requires.
    return json{{"type", TypeName(kind)}, {"value", std::move(value)}};
}

// The read-change-write of the file, exclusive between processes. `change` answers
// whether it changed the document; an unchanged one is not written.
void Update(const std::string &folder, const std::string &path, const std::function<bool(json &)> &change)
{
    // Comes before the lock, because taking the lock may already create a file in the folder.
    RefuseReadOnly(folder, path);
    TFileLock lock(path + ".lock", path);
    // Loaded under the lock: a document read earlier could lack what another process has saved
    // since, and saving it would undo that.
    json doc = Load(path);
    if (change(doc))
        Save(folder, path, doc);
}

const char *const kFolderAdvice = "Move away what stands in its place, or point PICTORA_CONFIG_HOME at a "
                                  "writable folder.";

} // namespace

TJsonSettingsFile::TJsonSettingsFile(const std::string &folder)
    : FFolder(folder), FPath((fs::path(folder) / FileName).string())
{
    // The result is dropped; the call is there to throw on a damaged file at opening rather than
    // at the first read.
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
    WriteStrings({{name, value}});
}

void TJsonSettingsFile::WriteStrings(const TNamedStrings &values)
{
    Update(FFolder, FPath, [&](json &doc) {
        // Each entry is replaced whole, so a string may take the place of an integer. When a name
        // occurs twice in the list, the last value stays.
        for (const auto &[name, value] : values)
            doc[name] = MakeEntry(TValueKind::String, value);
        return true;
    });
}

std::int32_t TJsonSettingsFile::ReadInteger(const std::string &name) const
{
    const json doc = Load(FPath);
    const json *entry = TypedEntry(doc, name, TValueKind::Integer);
    // A missing number is an error, while ReadString answers "" for a missing string.
    if (!entry)
        throw std::runtime_error(MissingIntegerMessage(name));
    return (*entry)["value"].get<std::int32_t>();
}

void TJsonSettingsFile::WriteInteger(const std::string &name, std::int32_t value)
{
    Update(FFolder, FPath, [&](json &doc) {
        doc[name] = MakeEntry(TValueKind::Integer, value);
        return true;
    });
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
    Update(FFolder, FPath, [&](json &doc) {
        doc[name] = MakeEntry(TValueKind::Float, value);
        return true;
    });
}

void TJsonSettingsFile::DeleteValue(const std::string &name)
{
    // Deleting what is not there writes nothing, so it works in a read-only folder too.
    if (!Load(FPath).contains(name))
        return;
    // The name is looked up again under the lock. If another process deleted it in the meantime,
    // erase answers 0 and the file is not rewritten.
    Update(FFolder, FPath, [&](json &doc) { return doc.erase(name) != 0; });
}

std::unique_ptr<TRegistryAccessor> OpenSettingsFolder(const std::string &location, bool canCreate,
                                                      std::string &whyNot)
{
    std::error_code error;
    // A folder that already exists is no error. Without canCreate, error stays clear and the
    // directory check below decides.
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
    // The constructor loads the file, so damage leaves here as an exception and not as nullptr
    // with whyNot.
    return std::make_unique<TJsonSettingsFile>(location);
}
