#pragma once

#include <string>
#include <vector>

namespace bs2sim {

struct UserGroup
{
    int id = 0;
    std::string name;
    int parentId = 0; // 0 for the root "All Users"
};

// The server's user groups: a small tree under group 1 "All Users".
class GroupTree
{
public:
    GroupTree();

    const std::vector<UserGroup> &groups() const { return FGroups; }
    const UserGroup *find(int id) const;
    // Whether `id` is `ancestorId` or lies below it.
    bool contains(int ancestorId, int id) const;
    int depth(int id) const; // the root is at depth 0

private:
    std::vector<UserGroup> FGroups;
};

} // namespace bs2sim
