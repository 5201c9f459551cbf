#pragma once

#include "DeviceSite.h"
#include "Envelope.h"
#include "GroupTree.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bs2sim {

// Which users a list answer holds and in which form.
struct ListQuery
{
    std::optional<int> groupId; // users of this group and its subgroups; none = everyone
    std::string searchText;     // matched in user id, name and e-mail, ignoring case
    std::string orderBy;        // "member:true" sorts descending
    int limit = 0;              // 0 = all
    int offset = 0;
    bool v2 = false; // the v2 resources send real numbers and Booleans

    std::string cacheKey() const;
};

// The users of the site, thread-safe. Records are kept as JSON text (the list rows as sent) so
// that a large site stays small; list answers are made of the stored texts and cached until the
// data changes.
class UserStore
{
public:
    enum class Result
    {
        Ok,
        NotFound,
        Exists,
        UnknownGroup,
        Invalid
    };

    UserStore();

    const GroupTree &groups() const { return FGroups; }
    GroupTree &groups() { return FGroups; }

    // A record as the server stores it, replacing the user with the same id. Returns false when
    // the text is not an object with a "user_id".
    bool storeRecord(const std::string &recordJson);
    bool storeRecord(const Json &record, std::shared_ptr<const std::string> photo);
    void setCustomFields(Json rows);

    std::shared_ptr<const AnswerBody> listAnswer(const ListQuery &query);
    std::string customFieldsAnswer() const;
    // The first `count` users, by id, name and group, for the access log.
    std::vector<Person> people(std::size_t count) const;
    // The stored record with its "photo" when the user has one.
    std::optional<std::string> userRecord(const std::string &userId) const;

    Result update(const std::string &userId, const Json &members);
    Result insert(const Json &user);
    Result remove(const std::string &userId);

private:
    struct StoredUser
    {
        std::string userId;
        std::shared_ptr<const std::string> record; // JSON object text without the picture
        std::shared_ptr<const std::string> photo;  // Base64 picture, shared between generated users
        int groupId = 0;
        std::string name, email;
        std::string searchKey; // case-folded id, name and e-mail
    };

    static std::optional<StoredUser> makeStoredUser(const Json &record, std::string recordText,
                                                    std::shared_ptr<const std::string> photo);
    bool putIfValid(std::optional<StoredUser> user);
    void putLocked(StoredUser user);
    // Applies `members` to a copy of a record and stores it when they are all acceptable.
    Result changeLocked(Json record, std::shared_ptr<const std::string> photo, const Json &members);
    Result applyMembers(Json &record, std::shared_ptr<const std::string> &photo, const Json &members) const;
    std::vector<const StoredUser *> selectLocked(const ListQuery &query) const;
    std::shared_ptr<const AnswerBody> buildListAnswer(const ListQuery &query) const;
    void dataChangedLocked();

    GroupTree FGroups;
    mutable std::mutex FMutex;
    std::vector<StoredUser> FUsers; // in the server's own order
    std::unordered_map<std::string, std::size_t> FIndex;
    Json FCustomFields = Json::array();
    std::deque<std::pair<std::string, std::shared_ptr<const AnswerBody>>> FAnswerCache;
};

} // namespace bs2sim
