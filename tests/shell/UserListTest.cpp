/*
 * Checks how the user list is filtered and shown, first the text match alone and then the table
 * model. Sample rows are turned into the user list the model takes, and the shown ids are read
 * back through the model's cells, so the checks see what a view would. The accented names are
 * there because only plain ASCII letters match regardless of case. The model gets a bare pointer,
 * and the tests keep ownership of the lists.
 */
#include "ModelCheck.h"
#include "server_api/BS2_API_CustomTypes.h"
#include "shell/UserFilter.h"
#include "shell/UsersModel.h"

#include <gtest/gtest.h>

namespace {

// One user as UTF-8 text. The photo flag is text as well, since "true", "false" and an empty value
// are all tried.
struct SampleUser
{
    const char *id;
    const char *name;
    const char *group;
    const char *photo;
};

// Builds a list in the order of the rows, which later checks rely on. The caller owns the result
// and must keep it while a model uses it.
std::unique_ptr<TUsers> Site(std::initializer_list<SampleUser> rows)
{
    auto users = std::make_unique<TUsers>();
    for (const SampleUser &row : rows) {
        auto user = std::make_unique<TUser>();
        user->SetUserId(QString::fromUtf8(row.id));
        user->SetName(QString::fromUtf8(row.name));
        // A new user already has its group object, so only the name is set.
        user->UserGroup->SetName(QString::fromUtf8(row.group));
        user->SetPhotoExist(row.photo);
        users->user.push_back(std::move(user));
    }
    return users;
}

// Goes by the model's rows, so it gives the filtered list in shown order.
QStringList ShownIds(const TUsersModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.data(model.index(row, TUsersModel::SC_id)).toString();
    return ids;
}

TEST(UserFilter, LowerCasesOnlyAsciiCapitals)
{
    // À and Ñ stay as they are, while the Z right after Ñ still becomes z.
    EXPECT_EQ(TUserFilter::LowerAscii(QString::fromUtf8("ANA Àngels ÑZ az")),
              QString::fromUtf8("ana Àngels Ñz az"));
}

// The filter may sit in the middle of a word, as "ana" in "Mariana". An empty filter matches
// everyone, and a trailing blank counts: "joan " does not find "Joan".
TEST(UserFilter, MatchesIdNameOrGroup)
{
    struct
    {
        const char *filter;
        const char *id, *name, *group;
        bool matches;
    } cases[] = {
        {"", "1", "x", "y", true},
        {"ana", "7", "Mariana", "Staff", true},
        {"ANA", "ana1", "Joan", "Staff", true},
        {"STAFF", "7", "Joan", "Staff", true},
        {"zz", "7", "Joan", "Staff", false},
        {"À", "7", "àngels", "Staff", false}, // accented capitals do not fold
        {"À", "7", "Àngels", "Staff", true},
        {"joan ", "7", "Joan", "Staff", false},
        {"an", "", "", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            TUserFilter(QString::fromUtf8(c.filter))
                .Matches(QString::fromUtf8(c.id), QString::fromUtf8(c.name), QString::fromUtf8(c.group)),
            c.matches)
            << c.filter << " / " << c.id << " " << c.name << " " << c.group;
}

class UsersModelTest : public ::testing::Test
{
protected:
    void SetUp() override { model.SetUsers(users.get()); }

    // Declared before the model, so the list is destroyed after it. The rows hold "ana" once at
    // the start of a name, once in an id and once inside a name, and both À and à.
    std::unique_ptr<TUsers> users = Site({{"1", "Ana Puig", "Staff", "true"},
                                          {"ana1", "Joan Ferrer", "Visitors", "false"},
                                          {"3", "Mariana Soler", "Staff", "true"},
                                          {"4", "Àngels Vidal", "Board", ""},
                                          {"5", "àlex Roca", "Staff", "false"}});
    TUsersModel model;
};

TEST_F(UsersModelTest, FilterKeepsTheServerOrder)
{
    // The filters run one after another on the same model, so each must start from the full list:
    // "À" finds user 4, whom "ANA" had just left out.
    struct
    {
        const char *filter;
        QStringList ids;
    } cases[] = {{"", {"1", "ana1", "3", "4", "5"}},
                 {"ANA", {"1", "ana1", "3"}},
                 {"À", {"4"}},
                 {"à", {"5"}},
                 {"board", {"4"}},
                 {"nobody", {}}};
    for (const auto &c : cases) {
        model.ApplyFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(ShownIds(model), c.ids) << c.filter;
    }
}

TEST_F(UsersModelTest, CellsShowTheUserAndThePhotoFlag)
{
    ASSERT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.data(model.index(0, TUsersModel::SC_users_name)).toString(), "Ana Puig");
    EXPECT_EQ(model.data(model.index(1, TUsersModel::SC_users_user_group)).toString(), "Visitors");
    // Only "true" gives a tick; user 4 has an empty flag and counts as unchecked, like "false".
    const Qt::CheckState expected[] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked, Qt::Unchecked};
    for (int row = 0; row < 5; ++row) {
        const QModelIndex photo = model.index(row, TUsersModel::SC_photo_exist);
        EXPECT_EQ(model.data(photo, Qt::CheckStateRole).value<Qt::CheckState>(), expected[row]) << row;
        // The box only displays the flag: a view must let the user neither tick nor edit it.
        EXPECT_FALSE(model.flags(photo) & Qt::ItemIsUserCheckable);
        EXPECT_FALSE(model.flags(photo) & Qt::ItemIsEditable);
    }
    const QStringList headers = {"Id", "Name", "Users Group", "Photo", ""};
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
}

TEST_F(UsersModelTest, NewListShowsAllOfIt)
{
    // This filter is still in force when the list is replaced. User 9 has no group, so seeing both
    // 9 and 10 proves that a new list drops the old filter.
    model.ApplyFilter("staff");
    auto other = Site({{"9", "Pere", "", "true"}, {"10", "", "Staff", "false"}});
    model.SetUsers(other.get());
    EXPECT_EQ(ShownIds(model), QStringList({"9", "10"}));
    model.ApplyFilter("staff");
    EXPECT_EQ(ShownIds(model), QStringList({"10"}));
}

TEST_F(UsersModelTest, UserAtFollowsTheFilteredRows)
{
    model.ApplyFilter("staff");
    ASSERT_EQ(model.rowCount(), 3);
    // Staff leaves users 1, 3 and 5, so row 2 is user 5; in the full list it would be user 3.
    EXPECT_EQ(model.UserAt(2)->UserId(), "5");
    // One past the last row and a negative row both give null, as does any row once the list is
    // taken away.
    EXPECT_EQ(model.UserAt(3), nullptr);
    EXPECT_EQ(model.UserAt(-1), nullptr);
    model.SetUsers(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.UserAt(0), nullptr);
}

} // namespace

TEST_F(UsersModelTest, QtsModelTesterFindsNothingAsListsAndFiltersChange)
{
    // Made before the changes so that it watches all of them: narrowing to no rows, widening
    // again, swapping lists, and going to no list and back.
    const TModelCheck check(&model);
    for (const char *filter : {"ANA", "nobody", "", "board"})
        model.ApplyFilter(QString::fromUtf8(filter));
    const std::unique_ptr<TUsers> other = Site({{"9", "Pau Riera", "Staff", "true"}});
    model.SetUsers(other.get());
    model.ApplyFilter(QStringLiteral("pau"));
    model.SetUsers(nullptr);
    model.SetUsers(users.get());
    EXPECT_TRUE(check.Problems().isEmpty()) << check.Problems().join('\n').toStdString();
}
