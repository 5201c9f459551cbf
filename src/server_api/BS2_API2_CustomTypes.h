#pragma once

#include "server_api/BS2_API_CustomTypes.h"

#include <QString>
#include <memory>
#include <simdjson.h>
#include <vector>

// Records of the server's user groups, loaded from its JSON answers.

class TUserGroups
{
public:
    // The Id of the first group whose Name is t_name exactly, or the empty text.
    QString FindId(const QString &t_name) const;

    std::vector<std::unique_ptr<TIdName>> userGroup;
    QString message;
    QString status_code;
};

// A group of the tree, with its parent; a group without parent is its own parent.
class T2UserGroup
{
public:
    const QString &Id() const { return FId; }
    void SetId(const QString &value) { FId = value; }
    const QString &Name() const { return FName; }
    void SetName(const QString &value) { FName = value; }
    const QString &ParentId() const { return FParentId; }
    void SetParentId(const QString &value) { FParentId = value; }
    const QString &ParentName() const { return FParentName; }
    void SetParentName(const QString &value) { FParentName = value; }
    int Depth() const { return FDepth; }
    void SetDepth(int value) { FDepth = value; }

    // "id" and "name" when present; the parent only for a row with "depth". A
    // depth that is not a whole number, or a parent id without a parent name,
    // fails with an Exception naming the member.
    void Load(simdjson::dom::object JV);

private:
    QString FId;
    QString FName;
    QString FParentId;
    QString FParentName;
    int FDepth = 0;
};

class T2UserGroups
{
public:
    QString FindId(const QString &t_name) const;

    std::vector<std::unique_ptr<T2UserGroup>> userGroup;
    QString message;
    QString status_code;
};
