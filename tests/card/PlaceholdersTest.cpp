/*
 * Checks how placeholders in a card's text are replaced by a user's data, and which placeholders
 * are offered for that user. Several tests build the same sample user and hand ReplacePlaceholders
 * a small callback that looks names up with UserPlaceholderValue, so the scan of the text and the
 * search for a value are tested together. The others compare the lists from UserPlaceholderList
 * and UserCustomFieldNames, whose order counts as much as their content.
 */
#include "card/Placeholders.h"
#include "server_api/BS2_API_CustomTypes.h"

#include <gtest/gtest.h>

namespace {

TUser Ann()
{
    TUser user;
    user.SetUserId("17");
    user.SetName("Ann");
    user.SetEmail("ann@example.org");
    user.SetPhoneNumber("555");
    user.UserGroup->SetName("Staff");
    user.AddCusomUserField("Badge", "3", "B-12");
    user.AddCusomUserField("Floor", "4", "2nd");
    return user;
}

// The text in what becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
struct TReplaceCase
{
    const char *what;
    const char *text;
    const char *expected;
};

class PlaceholderReplacement : public testing::TestWithParam<TReplaceCase>
{
};

TEST_P(PlaceholderReplacement, FollowsTheLeftToRightScan)
{
    const TUser user = Ann();
    const TReplaceCase &c = GetParam();
    const auto valueOf = [&](const QString &name) { return UserPlaceholderValue(user, name); };
    EXPECT_EQ(ReplacePlaceholders(QString::fromUtf8(c.text), valueOf), QString::fromUtf8(c.expected));
}

// A name runs from an opening brace to the next closing one, and a closing brace met outside a
// name ends the scan. In {{name}} the name is therefore "{name", which is unknown and gives
// nothing, and the last brace stays. In {name} } {name} the lone brace ends the scan, so the
// second placeholder is left as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceholderReplacement,
    testing::Values(TReplaceCase{"two_lines", "{name}\n{phone}", "Ann\n555"},
                    TReplaceCase{"text_around_stays", "Hello {name}!", "Hello Ann!"},
                    TReplaceCase{"every_property", "{user_id}|{email}|{user_group}",
                                 "17|ann@example.org|Staff"},
                    TReplaceCase{"custom_fields_by_name", "{Badge} {Floor}", "B-12 2nd"},
                    TReplaceCase{"names_are_exact", "{Name}{ name}{badge}", ""},
                    TReplaceCase{"unknown_name_is_empty", "{nobody} {name}", " Ann"},
                    TReplaceCase{"photo", "{photo}", "<show photo>"},
                    TReplaceCase{"free_and_empty_names", "a{<free>}b{}c", "abc"},
                    TReplaceCase{"closing_brace_first_stops_the_scan", "x}y {name}", "x}y {name}"},
                    TReplaceCase{"unclosed_stays", "{name", "{name"},
                    TReplaceCase{"closing_without_opening", "a}b", "a}b"},
                    TReplaceCase{"doubled_braces", "{{name}}", "}"},
                    TReplaceCase{"stops_at_a_later_stray_brace", "{name} } {name}", "Ann } {name}"},
                    TReplaceCase{"values_not_scanned_again", "{Badge}", "B-12"},
                    TReplaceCase{"empty", "", ""}),
    [](const testing::TestParamInfo<TReplaceCase> &info) { return std::string(info.param.what); });

// The value of a is itself {b}. A second pass over the result would give BB instead of {b}B.
TEST(Placeholders, ValuesThatLookLikePlaceholdersAreNotReplacedAgain)
{
    const auto valueOf = [](const QString &name) { return name == "a" ? QString("{b}") : QString("B"); };
    EXPECT_EQ(ReplacePlaceholders("{a}{b}", valueOf), "{b}B");
}

TEST(Placeholders, LongTextsAndUnmatchedBracesOfAHundredThousandCharacters)
{
    const TUser user = Ann();
    const auto valueOf = [&](const QString &name) { return UserPlaceholderValue(user, name); };
    EXPECT_EQ(ReplacePlaceholders(QString("{name} ").repeated(20000), valueOf),
              QString("Ann ").repeated(20000));
    // After the first placeholder each "{" swallows the next ones into a name that matches nothing.
    EXPECT_EQ(ReplacePlaceholders(QString("{name}{{").repeated(10000) + "}", valueOf), "Ann");
    // With only closing or only opening braces there is no placeholder, so the long text has to
    // come back unchanged.
    EXPECT_EQ(ReplacePlaceholders(QString(100000, '}'), valueOf), QString(100000, '}'));
    EXPECT_EQ(ReplacePlaceholders(QString(100000, '{'), valueOf), QString(100000, '{'));
}

TEST(Placeholders, TheListOffersTheUsersFieldsInOrderWithoutThePhoto)
{
    EXPECT_EQ(UserPlaceholderList(Ann()), QStringList({"{user_id}", "{name}", "{email}", "{phone}",
                                                       "{user_group}", "{Badge}", "{Floor}"}));
    EXPECT_EQ(UserPlaceholderList(TUser()),
              QStringList({"{user_id}", "{name}", "{email}", "{phone}", "{user_group}"}));
}

TEST(Placeholders, OfTwoCustomFieldsWithOneNameTheLastCountsAndIsOfferedOnce)
{
    TUser user = Ann();
    // Ann already has a Badge of B-12. The later B-99 wins, while the name keeps its first place
    // before Floor.
    user.AddCusomUserField("Badge", "3", "B-99");
    EXPECT_EQ(UserPlaceholderValue(user, "Badge"), "B-99");
    EXPECT_EQ(
        ReplacePlaceholders("{Badge}", [&](const QString &name) { return UserPlaceholderValue(user, name); }),
        "B-99");
    EXPECT_EQ(UserCustomFieldNames(user), QStringList({"Badge", "Floor"}));
}

TEST(Placeholders, TheServersCustomFieldsComeFirstThenTheUsersOwn)
{
    // Floor is known to the server and to Ann, and is listed once, at the server's place. The
    // empty name is dropped, so only Badge is left to add.
    EXPECT_EQ(UserCustomFieldNames(Ann(), {"Floor", "Company", ""}),
              QStringList({"Floor", "Company", "Badge"}));
    EXPECT_EQ(UserPlaceholderList(TUser(), {"Company"}),
              QStringList({"{user_id}", "{name}", "{email}", "{phone}", "{user_group}", "{Company}"}));
}

} // namespace
