#include "GroupTree.h"

namespace bs2sim {

GroupTree::GroupTree()
    : FGroups{{1, "All Users", 0},     {2, "Oficines", 1},  {3, "Barcelona", 2},
              {4, "Madrid", 2},        {5, "Producció", 1}, {6, "Torn de matí", 5},
              {7, "Torn de tarda", 5}, {8, "Visitants", 1}, {9, "Manteniment", 5}}
{}

const UserGroup *GroupTree::find(int id) const
{
    for (const UserGroup &group : FGroups)
        if (group.id == id)
            return &group;
    return nullptr;
}

bool GroupTree::contains(int ancestorId, int id) const
{
    for (const UserGroup *group = find(id); group; group = find(group->parentId))
        if (group->id == ancestorId)
            return true;
    return false;
}

int GroupTree::depth(int id) const
{
    int depth = -1;
    for (const UserGroup *group = find(id); group; group = find(group->parentId))
        ++depth;
    return depth;
}

} // namespace bs2sim
