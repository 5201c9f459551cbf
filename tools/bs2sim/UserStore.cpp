/*
 * Keeps the site's users in memory and answers list requests and changes to them. makeStoredUser
 * checks a record and pulls out what searching and sorting need; putLocked then places it in
 * FUsers, with FIndex mapping the id to its position. An update parses the stored text, applies
 * the new members to that copy and stores it again, which empties the answer cache. The methods
 * ending in Locked, applyMembers and buildListAnswer expect the caller to hold FMutex, which is
 * not recursive, so they must not take it themselves.
 */
#include "UserStore.h"

#include "UserRecord.h"

#include <QString>
#include <algorithm>
#include <cstdlib>

namespace bs2sim {

namespace {

// A hit does not move an answer up, so the oldest one built is dropped first, however often it is
// asked for.
constexpr std::size_t CachedAnswers = 4;

std::string folded(const std::string &text)
{
    return QString::fromStdString(text).toCaseFolded().toStdString();
}

// The text of a scalar member, whatever JSON type the row gives it.
std::string memberText(const Json &object, const char *name)
{
    const auto member = object.find(name);
    if (member == object.end() || member->is_null())
        return {};
    return member->is_string() ? member->get<std::string>() : member->dump();
}

std::optional<int> groupIdOf(const Json &reference)
{
    return integerValue(reference.is_object() && reference.contains("id") ? reference["id"] : reference);
}

bool allDigits(const std::string &text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// User ids sort as numbers when both are numbers, as the server lists them.
bool userIdLess(const std::string &left, const std::string &right)
{
    // Without leading zeros the longer number is the larger: 9 comes before 10 by its length,
    // where plain text order would put 10 first.
    if (allDigits(left) && allDigits(right) && left.size() != right.size())
        return left.size() < right.size();
    return left < right;
}

// Splices the picture in before the last brace, so the record need not be parsed: {"a":"1"}
// becomes {"a":"1","photo":"..."}.
std::string withPhoto(const std::string &record, const std::string &photo)
{
    const std::size_t close = record.rfind('}');
    const std::size_t firstMember = record.find_first_not_of(" \t\r\n", record.find('{') + 1);
    // In {} the first character after the opening brace is the closing one, and a comma there
    // would break the JSON.
    const bool hasMembers = firstMember != close;
    return record.substr(0, close) + (hasMembers ? "," : "") + "\"photo\":" + Json(photo).dump() +
           record.substr(close);
}

} // namespace

std::string ListQuery::cacheKey() const
{
    return (groupId ? std::to_string(*groupId) : "*") + '\x1f' + searchText + '\x1f' + orderBy + '\x1f' +
           std::to_string(limit) + '\x1f' + std::to_string(offset) + (v2 ? "\x1fv2" : "");
}

UserStore::UserStore() = default;

// Gives nothing for a value that is not an object, which includes text that failed to parse, or
// for a missing, null or empty user_id. recordText must be the text of the same record, as it is
// kept unchanged and sent as a list row.
std::optional<UserStore::StoredUser> UserStore::makeStoredUser(const Json &record, std::string recordText,
                                                               std::shared_ptr<const std::string> photo)
{
    if (!record.is_object())
        return std::nullopt;
    StoredUser user;
    user.userId = memberText(record, "user_id");
    if (user.userId.empty())
        return std::nullopt;
    user.record = std::make_shared<const std::string>(std::move(recordText));
    user.photo = std::move(photo);
    user.name = memberText(record, "name");
    user.email = memberText(record, "email");
    if (const auto group = record.find("user_group_id"); group != record.end())
        user.groupId = groupIdOf(*group).value_or(0);
    // The separator keeps a search from matching across two parts: a user with id 12 and name 3M
    // is not found by 123.
    user.searchKey = folded(user.userId + '\x1f' + user.name + '\x1f' + user.email);
    return user;
}

bool UserStore::storeRecord(const std::string &recordJson)
{
    return putIfValid(makeStoredUser(Json::parse(recordJson, nullptr, false), recordJson, nullptr));
}

bool UserStore::storeRecord(const Json &record, std::shared_ptr<const std::string> photo)
{
    return putIfValid(makeStoredUser(record, record.dump(), std::move(photo)));
}

bool UserStore::putIfValid(std::optional<StoredUser> user)
{
    if (!user)
        return false;
    std::lock_guard<std::mutex> lock(FMutex);
    putLocked(std::move(*user));
    return true;
}

void UserStore::setCustomFields(Json rows)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FCustomFields = std::move(rows);
}

void UserStore::putLocked(StoredUser user)
{
    const auto existing = FIndex.find(user.userId);
    if (existing != FIndex.end()) {
        // A replaced user keeps its position, so the list order and the other FIndex entries stay
        // valid.
        FUsers[existing->second] = std::move(user);
    } else {
        // The index entry comes first: size() is still the position the user will get, and userId
        // has not been moved away yet.
        FIndex.emplace(user.userId, FUsers.size());
        FUsers.push_back(std::move(user));
    }
    dataChangedLocked();
}

void UserStore::dataChangedLocked()
{
    FAnswerCache.clear();
}

std::vector<Person> UserStore::people(std::size_t count) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    std::vector<Person> people;
    for (std::size_t index = 0; index < FUsers.size() && index < count; ++index) {
        const StoredUser &user = FUsers[index];
        const UserGroup *group = FGroups.find(user.groupId);
        people.push_back({user.userId, user.name, std::to_string(user.groupId), group ? group->name : ""});
    }
    return people;
}

std::optional<std::string> UserStore::userRecord(const std::string &userId) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FIndex.find(userId);
    if (found == FIndex.end())
        return std::nullopt;
    const StoredUser &user = FUsers[found->second];
    return user.photo ? withPhoto(*user.record, *user.photo) : *user.record;
}

// Stops at the first member it cannot accept, when earlier ones are already in record and photo.
// Callers must therefore pass copies and store them only on Result::Ok, as changeLocked does.
UserStore::Result UserStore::applyMembers(Json &record, std::shared_ptr<const std::string> &photo,
                                          const Json &members) const
{
    if (!members.is_object())
        return Result::Invalid;
    for (const auto &member : members.items()) {
        const std::string &key = member.key();
        const Json &value = member.value();
        if (key == "user_id")
            continue; // the id of the address wins
        if (key == "photo") {
            const std::string picture = value.is_string() ? value.get<std::string>() : std::string();
            photo = picture.empty() ? nullptr : std::make_shared<const std::string>(picture);
            // The picture stays out of the record text and so out of the list rows; userRecord
            // adds it for a single user.
            record.erase("photo");
            record["photo_exists"] = photo ? "true" : "false";
        } else if (key == "user_group_id") {
            const auto groupId = groupIdOf(value);
            const UserGroup *group = groupId ? FGroups.find(*groupId) : nullptr;
            if (!group)
                return Result::UnknownGroup;
            record[key] = groupReference(*group);
        } else if (key == "cards") {
            if (!value.is_array())
                return Result::Invalid;
            record[key] = toStoredForm(value);
            record["card_count"] = std::to_string(value.size());
        } else {
            record[key] = toStoredForm(value);
        }
    }
    return Result::Ok;
}

UserStore::Result UserStore::update(const std::string &userId, const Json &members)
{
    std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FIndex.find(userId);
    if (found == FIndex.end())
        return Result::NotFound;
    const StoredUser &stored = FUsers[found->second];
    return changeLocked(Json::parse(*stored.record, nullptr, false), stored.photo, members);
}

UserStore::Result UserStore::insert(const Json &user)
{
    if (!user.is_object())
        return Result::Invalid;
    const std::string userId = memberText(user, "user_id");
    if (userId.empty())
        return Result::Invalid;
    std::lock_guard<std::mutex> lock(FMutex);
    if (FIndex.count(userId))
        return Result::Exists;
    // Group 1 has to be in the tree, as new users start there unless the sent members name another
    // group. The id goes in here because applyMembers skips it.
    return changeLocked(blankUserRecord(userId, *FGroups.find(1)), nullptr, user);
}

UserStore::Result UserStore::changeLocked(Json record, std::shared_ptr<const std::string> photo,
                                          const Json &members)
{
    const Result result = applyMembers(record, photo, members);
    // The optional needs no test: a record that comes this far has its user_id, and applyMembers
    // leaves that member alone.
    if (result == Result::Ok)
        putLocked(*makeStoredUser(record, record.dump(), std::move(photo)));
    return result;
}

UserStore::Result UserStore::remove(const std::string &userId)
{
    std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FIndex.find(userId);
    if (found == FIndex.end())
        return Result::NotFound;
    // Erasing moves the later users down one position, so their index entries would be wrong; the
    // whole index is rebuilt.
    FUsers.erase(FUsers.begin() + std::ptrdiff_t(found->second));
    FIndex.clear();
    for (std::size_t index = 0; index < FUsers.size(); ++index)
        FIndex.emplace(FUsers[index].userId, index);
    dataChangedLocked();
    return Result::Ok;
}

// The pointers lead into FUsers, so they may be used only while the lock is held and no user is
// added or removed.
std::vector<const UserStore::StoredUser *> UserStore::selectLocked(const ListQuery &query) const
{
    const std::string needle = folded(query.searchText);
    // Group 1 counts as everyone without asking the tree, so users whose group is 0 or unknown are
    // listed too.
    const bool everyone = !query.groupId || *query.groupId == 1;
    std::vector<const StoredUser *> selected;
    for (const StoredUser &user : FUsers) {
        if (!everyone && !FGroups.contains(*query.groupId, user.groupId))
            continue;
        if (!needle.empty() && user.searchKey.find(needle) == std::string::npos)
            continue;
        selected.push_back(&user);
    }
    if (query.orderBy.empty())
        return selected;

    // "name:true" means by name, descending; in plain "name" no colon is found, so substr takes it
    // whole and the order is ascending.
    const std::size_t colon = query.orderBy.find(':');
    const std::string member = query.orderBy.substr(0, colon);
    const bool descending = colon != std::string::npos && query.orderBy.substr(colon + 1) == "true";
    const auto key = [&member](const StoredUser *user) -> const std::string & {
        return member == "name" ? user->name : member == "email" ? user->email : user->userId;
    };
    const bool byId = member != "name" && member != "email";
    std::stable_sort(selected.begin(), selected.end(), [&](const StoredUser *a, const StoredUser *b) {
        // Descending swaps the two sides; negating the result would make equal users less than
        // each other and break the sort. Equal keys keep their FUsers order in both directions.
        const StoredUser *first = descending ? b : a;
        const StoredUser *second = descending ? a : b;
        return byId ? userIdLess(first->userId, second->userId) : key(first) < key(second);
    });
    return selected;
}

std::shared_ptr<const AnswerBody> UserStore::buildListAnswer(const ListQuery &query) const
{
    const std::vector<const StoredUser *> selected = selectLocked(query);
    // A negative offset counts as 0 and one past the end gives no rows. With 10 users, offset 8
    // and limit 5, rows 8 and 9 are sent and total is still 10.
    const std::size_t first = std::min(selected.size(), std::size_t(std::max(query.offset, 0)));
    const std::size_t last =
        query.limit > 0 ? std::min(selected.size(), first + std::size_t(query.limit)) : selected.size();
    const std::string count = std::to_string(selected.size());
    const std::string total = query.v2 ? count : Json(count).dump();

    auto answer = std::make_shared<AnswerBody>("{\"UserCollection\":{\"total\":" + total + ",\"rows\":[");
    if (query.v2) {
        std::string rows;
        std::size_t storedSize = 0; // the v2 text is never longer than the stored one
        for (std::size_t index = first; index < last; ++index)
            storedSize += selected[index]->record->size() + 1;
        rows.reserve(storedSize);
        for (std::size_t index = first; index < last; ++index)
            rows += (index != first ? "," : "") + toV2Text(*selected[index]->record);
        answer->append(std::move(rows));
    } else {
        const auto comma = std::make_shared<const std::string>(",");
        for (std::size_t index = first; index < last; ++index) {
            if (index != first)
                answer->append(comma);
            answer->append(selected[index]->record);
        }
    }
    // Cutting off the envelope's opening brace lets its members follow UserCollection in the same
    // object; its closing brace ends the answer.
    answer->append("]}," + successEnvelope().dump().substr(1));
    return answer;
}

std::shared_ptr<const AnswerBody> UserStore::listAnswer(const ListQuery &query)
{
    std::lock_guard<std::mutex> lock(FMutex);
    // v2 rows are converted text of their own; caching them would double the memory of a large site.
    if (query.v2)
        return buildListAnswer(query);
    const std::string key = query.cacheKey();
    for (const auto &cached : FAnswerCache)
        if (cached.first == key)
            return cached.second;
    auto answer = buildListAnswer(query);
    FAnswerCache.emplace_back(key, answer);
    if (FAnswerCache.size() > CachedAnswers)
        FAnswerCache.pop_front();
    return answer;
}

std::string UserStore::customFieldsAnswer() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    Json answer;
    answer["CustomFieldCollection"] = {{"total", std::to_string(FCustomFields.size())},
                                       {"rows", FCustomFields}};
    answer["Response"] = successEnvelope()["Response"];
    return answer.dump();
}

} // namespace bs2sim
