#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringView>
#include <vector>

class TUser;
class TUsers;

// The user grid's rows: the loaded users seen through the filter. Rows are an
// index into the users list, rebuilt per filter, so a large site stays quick to
// filter and costs no copy of the users.
class TUsersModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TColumn
    {
        SC_id,
        SC_users_name,
        SC_users_user_group,
        SC_photo_exist,
        SC_select,
        ColumnCount
    };

    explicit TUsersModel(QObject *parent = nullptr);

    // Takes a newly loaded list (not owned; null shows none) and shows all of it.
    void SetUsers(const TUsers *users);
    // Shows the users of the list that match `filterText`, in the server's order.
    void ApplyFilter(const QString &filterText);
    void SetSelectIcon(const QIcon &icon);
    const TUser *UserAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void BuildSearchText();
    QStringView SearchField(size_t user, int field) const;

    const TUsers *FUsers = nullptr;
    // The id, name and group name of every user back to back, so a filter reads
    // one block of memory instead of three scattered strings per user.
    QString FSearchText;
    std::vector<quint32> FFieldStart; // three per user, then the end
    std::vector<int> FRows;           // indices into FUsers->user
    QIcon FSelectIcon;
};
