#include "server_api/BS2_API2_CustomTypes.h"

#include "base/Exception.h"
#include "server_api/BS2_JSON.h"

#include <optional>

using simdjson::dom::element;
using simdjson::dom::object;

namespace {

template <typename Group>
QString FirstIdNamed(const std::vector<std::unique_ptr<Group>> &groups, const QString &name)
{
    for (const auto &group : groups)
        if (group->Name() == name)
            return group->Id();
    return QString();
}

} // namespace

QString TUserGroups::FindId(const QString &t_name) const
{
    return FirstIdNamed(userGroup, t_name);
}

QString T2UserGroups::FindId(const QString &t_name) const
{
    return FirstIdNamed(userGroup, t_name);
}

void T2UserGroup::Load(object JV)
{
    element value;
    if (JV.at_key("id").get(value) == simdjson::SUCCESS)
        SetId(TJSONPath::Text(value, "id"));
    if (JV.at_key("name").get(value) == simdjson::SUCCESS)
        SetName(TJSONPath::Text(value, "name"));
    if (JV.at_key("depth").get(value) != simdjson::SUCCESS)
        return;
    SetDepth(TJSONPath::Int32(value, "depth"));
    const std::optional<element> parentId = TJSONPath::Find(JV, "parent_id.id");
    if (!parentId) {
        SetParentId(Id());
        return;
    }
    const std::optional<element> parentName = TJSONPath::Find(JV, "parent_id.name");
    if (!parentName)
        throw Exception(QStringLiteral("The server sent the group \"%1\" with \"parent_id.id\" but no "
                                       "\"parent_id.name\"; check that the server is a BioStar 2 server of a "
                                       "supported version.")
                            .arg(Exception::Excerpt(Id())));
    SetParentId(TJSONPath::Text(*parentId, "parent_id.id"));
    SetParentName(TJSONPath::Text(*parentName, "parent_id.name"));
}
