#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bs2sim {

struct UserGroup
{
    int id = 0;
    std::string name;
    int parentId = 0; // 0 for the root "All Users"
};

// The server's user groups: a tree under group 1 "All Users", four levels deep, that grows by the
// groups added later. Thread-safe; a group once found stays where it is.
class GroupTree
{
public:
    GroupTree();

    std::vector<UserGroup> groups() const;
    const UserGroup *find(int id) const;
    // Whether `id` is `ancestorId` or lies below it.
    bool contains(int ancestorId, int id) const;
    int depth(int id) const; // the root is at depth 0
    // A new group below `parentId`; none when the parent is unknown or the name empty.
    std::optional<UserGroup> add(const std::string &name, int parentId);

private:
    const UserGroup *findLocked(int id) const;

    mutable std::mutex FMutex;
    std::deque<UserGroup> FGroups;
};

} // namespace bs2sim
