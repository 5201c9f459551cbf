/*
 * Serves the user grid from a borrowed list through FRows, which maps each grid row to a position
 * in that list. SetUsers drops what was built for the former list and shows everything;
 * ApplyFilter then rebuilds FRows inside a model reset. The list must stay alive while it is set
 * here, and since filters match a copy of its texts, a user changed in place would still be found
 * by the old ones.
 */
#include "shell/UsersModel.h"

#include "server_api/BS2_API_CustomTypes.h"
#include "shell/UserFilter.h"

namespace {

QStringView GroupName(const TUser &user)
{
    return user.UserGroup ? QStringView(user.UserGroup->Name()) : QStringView();
}

} // namespace

TUsersModel::TUsersModel(QObject *parent) : QAbstractTableModel(parent) {}

void TUsersModel::SetUsers(const TUsers *users)
{
    FUsers = users;
    // BuildSearchText takes a filled FFieldStart as a sign that its work is done, so without this
    // a new list would be filtered by the old list's texts.
    FSearchText = QString();
    FFieldStart = std::vector<quint32>();
    ApplyFilter(QString());
}

// Built with the first filter, not with the list: a large site's takes longer than the window may go
// without painting, and the list shows whole without it.
void TUsersModel::BuildSearchText()
{
    if (!FFieldStart.empty() || !FUsers)
        return;
    // Users "7", "Ann", "Staff" give the text "7AnnStaff" with starts 0, 1 and 4, and the closing
    // entry 9 marks where the last field ends.
    FFieldStart.reserve(FUsers->user.size() * 3 + 1);
    for (const std::unique_ptr<TUser> &user : FUsers->user)
        for (QStringView field : {QStringView(user->UserId()), QStringView(user->Name()), GroupName(*user)}) {
            FFieldStart.push_back(quint32(FSearchText.size()));
            FSearchText += field;
        }
    FFieldStart.push_back(quint32(FSearchText.size()));
}

QStringView TUsersModel::SearchField(size_t user, int field) const
{
    // The field number is the column number, so SC_id, SC_users_name and SC_users_user_group must
    // stay 0, 1 and 2, in the order BuildSearchText appends them. The group of user 1 is entry 5
    // and ends at entry 6.
    const size_t at = user * 3 + size_t(field);
    return QStringView(FSearchText).mid(FFieldStart[at], FFieldStart[at + 1] - FFieldStart[at]);
}

void TUsersModel::ApplyFilter(const QString &filterText)
{
    beginResetModel();
    FRows.clear();
    if (FUsers) {
        const TUserFilter filter(filterText);
        const size_t count = FUsers->user.size();
        FRows.reserve(count);
        if (filter.IsEmpty()) {
            for (size_t i = 0; i < count; ++i)
                FRows.push_back(int(i));
        } else {
            BuildSearchText();
            for (size_t i = 0; i < count; ++i)
                if (filter.Matches(SearchField(i, SC_id), SearchField(i, SC_users_name),
                                   SearchField(i, SC_users_user_group)))
                    FRows.push_back(int(i));
        }
    }
    endResetModel();
}

void TUsersModel::SetSelectIcon(const QIcon &icon)
{
    FSelectIcon = icon;
    // With no rows the last index would be row -1, which is not valid, so nothing is signalled.
    if (!FRows.empty())
        emit dataChanged(index(0, SC_select), index(rowCount() - 1, SC_select), {Qt::DecorationRole});
}

const TUser *TUsersModel::UserAt(int row) const
{
    // This also covers a model without a list, since FRows is then empty and FUsers is not
    // touched.
    if (row < 0 || row >= rowCount())
        return nullptr;
    return FUsers->user[size_t(FRows[size_t(row)])].get();
}

int TUsersModel::rowCount(const QModelIndex &parent) const
{
    // Cells of a table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(FRows.size());
}

int TUsersModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TUsersModel::data(const QModelIndex &index, int role) const
{
    const TUser *user = index.isValid() ? UserAt(index.row()) : nullptr;
    if (!user)
        return QVariant();
    switch (index.column()) {
    case SC_id:
        return role == Qt::DisplayRole ? QVariant(user->UserId()) : QVariant();
    case SC_users_name:
        return role == Qt::DisplayRole ? QVariant(user->Name()) : QVariant();
    case SC_users_user_group:
        return role == Qt::DisplayRole ? QVariant(GroupName(*user).toString()) : QVariant();
    case SC_photo_exist:
        // The flag is text: anything other than exactly "true" shows an empty box.
        if (role == Qt::CheckStateRole)
            return user->PhotoExist() == "true" ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case SC_select:
        return role == Qt::DecorationRole ? QVariant(FSelectIcon) : QVariant();
    default:
        return QVariant();
    }
}

QVariant TUsersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case SC_id:
        return QStringLiteral("Id");
    case SC_users_name:
        return QStringLiteral("Name");
    case SC_users_user_group:
        return QStringLiteral("Users Group");
    case SC_photo_exist:
        return QStringLiteral("Photo");
    default:
        return QString();
    }
}

// Read-only: the photo box shows the server's flag and cannot be ticked here.
Qt::ItemFlags TUsersModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
