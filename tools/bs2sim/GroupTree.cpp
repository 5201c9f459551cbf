/*
 * Keeps the user groups as a flat list whose entries name their parent. Ancestry and depth come
 * from climbing parent ids until a lookup fails, which happens above the root because no group has
 * id 0. The public methods take the mutex and leave the search to findLocked, since locking a
 * std::mutex twice in one thread is not allowed.
 */
#include "GroupTree.h"

namespace bs2sim {

GroupTree::GroupTree()
    : FGroups{{1, "All Users", 0},     {2, "Oficines", 1},   {3, "Barcelona", 2},
              {4, "Madrid", 2},        {5, "Producció", 1},  {6, "Torn de matí", 5},
              {7, "Torn de tarda", 5}, {8, "Visitants", 1},  {9, "Manteniment", 5},
              {10, "Planta 3", 3},     {11, "Recepció", 10}, {12, "Sala de servidors", 10}}
{}

std::vector<UserGroup> GroupTree::groups() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return {FGroups.begin(), FGroups.end()};
}

const UserGroup *GroupTree::findLocked(int id) const
{
    for (const UserGroup &group : FGroups)
        if (group.id == id)
            return &group;
    return nullptr;
}

const UserGroup *GroupTree::find(int id) const
{
    // The pointer outlives the lock: groups are only appended, and a deque's push_back does not
    // move its elements.
    std::lock_guard<std::mutex> lock(FMutex);
    return findLocked(id);
}

bool GroupTree::contains(int ancestorId, int id) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    for (const UserGroup *group = findLocked(id); group; group = findLocked(group->parentId))
        if (group->id == ancestorId)
            return true;
    return false;
}

int GroupTree::depth(int id) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    // Starting at -1 gives 0 for the root and -1 for an unknown id; group 11 climbs through 10, 3,
    // 2 and 1, giving 4.
    int depth = -1;
    for (const UserGroup *group = findLocked(id); group; group = findLocked(group->parentId))
        ++depth;
    return depth;
}

std::optional<UserGroup> GroupTree::add(const std::string &name, int parentId)
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (name.empty() || !findLocked(parentId))
        return std::nullopt;
    FGroups.push_back({FGroups.back().id + 1, name, parentId});
    return FGroups.back();
}

} // namespace bs2sim
