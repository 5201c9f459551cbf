/*
 * Feeds small JSON texts to the loaders of TUser, TUsers and TIdName and checks what they hold
 * afterwards. Most tests follow one path: a TJsonFixture parses the text into an object, Load or
 * AppendRows reads it, and the getters are compared with expected values. Failure cases catch
 * Exception and look for the member's name or value in its message, then often check that what was
 * read before the bad member is still there. A few tests go straight to a setter, a look-up or
 * TJSONPath::Text. UserRows builds the long lists that exercise loading across threads.
 */
#include "JsonFixture.h"
#include "base/Exception.h"
#include "server_api/BS2_API_CustomTypes.h"
#include "server_api/BS2_JSON.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// The counters have distinct values from 1 to 6, so two that were swapped would show up. Disabled
// and the password, photo and PIN flags come back as the text "true" or "false" even when the JSON
// holds a real Boolean; Expired gives a bool.
TEST(TUserLoad, ReadsEveryPropertyInBothValueForms)
{
    // The server sends every scalar as text in its first API and as real
    // numbers and Booleans in the second; both must read the same.
    const std::string asText = R"({"user_id":"17","name":"Anna Puig","disabled":"true","card_count":"2",
        "qr_count":"1","mobile_count":"3","face_count":"4","visual_face_count":"5",
        "fingerprint_template_count":"6","last_modified":"77","email":"anna@example.com","phone":"+3460",
        "password_exists":"false","photo_exists":"true","pin_exists":"false","expired":"false",
        "user_title":"Dr","department":"Lab","user_group_id":{"id":"3","name":"Staff"}})";
    // The group's id is a bare 3 here and "3" above, and both must come back as the text "3". The
    // user_id stays quoted in both forms.
    const std::string asNumbers = R"({"user_id":"17","name":"Anna Puig","disabled":true,"card_count":2,
        "qr_count":1,"mobile_count":3,"face_count":4,"visual_face_count":5,
        "fingerprint_template_count":6,"last_modified":77,"email":"anna@example.com","phone":"+3460",
        "password_exists":false,"photo_exists":true,"pin_exists":false,"expired":false,
        "user_title":"Dr","department":"Lab","user_group_id":{"id":3,"name":"Staff"}})";
    // The fixture and the user are new in each pass. Since Load leaves many absent members alone,
    // a reused user would still hold the first form's values and hide a member that the second
    // form failed to read.
    for (const std::string &text : {asText, asNumbers}) {
        SCOPED_TRACE(text);
        TJsonFixture json;
        TUser user;
        user.Load(json.Object(text), false);
        EXPECT_EQ(user.UserId(), "17");
        EXPECT_EQ(user.Name(), "Anna Puig");
        EXPECT_EQ(user.Disabled(), "true");
        EXPECT_EQ(user.CardCount(), 2);
        EXPECT_EQ(user.QrCount(), 1);
        EXPECT_EQ(user.MobileCount(), 3);
        EXPECT_EQ(user.FaceCount(), 4);
        EXPECT_EQ(user.VisualFaceCount(), 5);
        EXPECT_EQ(user.FingerprintTemplateCount(), 6);
        EXPECT_EQ(user.LastModified(), 77);
        EXPECT_EQ(user.Email(), "anna@example.com");
        EXPECT_EQ(user.PhoneNumber(), "+3460");
        EXPECT_EQ(user.PasswordExist(), "false");
        EXPECT_EQ(user.PhotoExist(), "true");
        EXPECT_EQ(user.PinExist(), "false");
        EXPECT_FALSE(user.Expired());
        EXPECT_EQ(user.UserTitle(), "Dr");
        EXPECT_EQ(user.Department(), "Lab");
        EXPECT_EQ(user.UserGroup->Id(), "3");
        EXPECT_EQ(user.UserGroup->Name(), "Staff");
    }
}

// Load can run again on a user that already has data. The card, QR and mobile counts go back to 0
// when the new object lacks them, while the face count, name and department stay, so a partial
// object updates a user rather than replacing it.
TEST(TUserLoad, CountersRestartWhileOtherPropertiesKeepTheirValues)
{
    TJsonFixture json;
    TUser user;
    user.Load(json.Object(R"({"name":"First","card_count":"5","qr_count":"6","mobile_count":"7",
                              "face_count":"8","department":"Lab"})"),
              false);
    // Brings only an id. The counts 5, 6 and 7 must drop to 0, and the face count must stay at 8.
    user.Load(json.Object(R"({"user_id":"2"})"), false);
    EXPECT_EQ(user.CardCount(), 0);
    EXPECT_EQ(user.QrCount(), 0);
    EXPECT_EQ(user.MobileCount(), 0);
    EXPECT_EQ(user.FaceCount(), 8);
    EXPECT_EQ(user.Name(), "First");
    EXPECT_EQ(user.Department(), "Lab");
    EXPECT_EQ(user.UserId(), "2");
}

// Code that reads a user before any load relies on these defaults: the group object exists and can
// be dereferenced, and a date not yet set is an invalid QDateTime.
TEST(TUserLoad, FreshUserIsEnabledWithAnEmptyGroup)
{
    TUser user;
    EXPECT_EQ(user.Disabled(), "false");
    // An assertion rather than an expectation, because the next line dereferences the pointer.
    ASSERT_NE(user.UserGroup, nullptr);
    EXPECT_TRUE(user.UserGroup->Id().isEmpty());
    EXPECT_FALSE(user.StartDatetime().isValid());
}

// The limit counts UTF-16 units, as QString does, and holds for SetName as well as for Load.
TEST(TUserLoad, NameKeepsOnlyItsFirst48Characters)
{
    const QString sixty = QString(60, QLatin1Char('n'));
    TJsonFixture json;
    TUser user;
    user.Load(json.Object("{\"name\":\"" + sixty.toStdString() + "\"}"), false);
    EXPECT_EQ(user.Name(), sixty.left(48));

    // A character outside the basic plane at the cut is dropped whole, not halved.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    // The clef takes two units, the 48th and 49th after 47 letters. A plain cut at 48 would leave
    // half of the pair, so the expected name has 47 units.
    user.SetName(QString(47, QLatin1Char('a')) + clef + QStringLiteral("tail"));
    EXPECT_EQ(user.Name(), QString(47, QLatin1Char('a')));
}

// The second argument of Load decides whether the photo is read. With false, the picture is
// skipped even though it is in the object and photo_exists is "true".
TEST(TUserLoad, PhotoIsReadOnlyWhenAskedFor)
{
    TJsonFixture json;
    TUser withoutPhoto;
    withoutPhoto.Load(json.Object(R"({"photo":"iVBORw0K","photo_exists":"true"})"), false);
    EXPECT_TRUE(withoutPhoto.Photo().isEmpty());
    TUser withPhoto;
    withPhoto.Load(json.Object(R"({"photo":"iVBORw0K"})"), true);
    EXPECT_EQ(withPhoto.Photo(), "iVBORw0K");
}

// Offsets are applied on loading, so 10:30 at +02:00 becomes 08:30 UTC, and a text without an
// offset counts as UTC. Text made of digits alone is taken as milliseconds since 1970.
TEST(TUserLoad, DatesAreHeldInUtc)
{
    struct Case
    {
        const char *text;
        QDateTime expected;
    };
    const QDate day(2024, 3, 10);
    // The wide offsets cross midnight: 10:30 minus 18 hours is 16:30 the day before, and 10:30
    // plus 18 hours is 04:30 the day after. Both the form with seconds and the short form without
    // them appear, as do offsets with and without a colon.
    const Case cases[] = {
        {"2024-03-10T10:30:00+02:00", QDateTime(day, QTime(8, 30), Qt::UTC)},
        {"2024-03-10T10:30:00Z", QDateTime(day, QTime(10, 30), Qt::UTC)},
        {"2024-03-10T10:30:00.250Z", QDateTime(day, QTime(10, 30, 0, 250), Qt::UTC)},
        {"2024-03-10T10:30:00", QDateTime(day, QTime(10, 30), Qt::UTC)},
        // The widest offsets there are.
        {"2024-03-10T10:30:00+18:00", QDateTime(day.addDays(-1), QTime(16, 30), Qt::UTC)},
        {"2024-03-10T10:30:00-1800", QDateTime(day.addDays(1), QTime(4, 30), Qt::UTC)},
        {"2024-03-10T10:30:00+05:59", QDateTime(day, QTime(4, 31), Qt::UTC)},
        {"2024-03-10T10:30-18:00", QDateTime(day.addDays(1), QTime(4, 30), Qt::UTC)},
        // 1710066600999 ms: the milliseconds are dropped, not rounded.
        {"1710066600999", QDateTime(day, QTime(10, 30), Qt::UTC)},
        {"0", QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TJsonFixture json;
        TUser user;
        user.Load(json.Object(std::string("{\"start_datetime\":\"") + c.text + "\",\"expiry_datetime\":\"" +
                              c.text + "\"}"),
                  false);
        EXPECT_EQ(user.StartDatetime(), c.expected);
        // QDateTime compares instants, so a local time for the same moment would pass the line
        // above; the time specification needs its own check.
        EXPECT_EQ(user.StartDatetime().timeSpec(), Qt::UTC);
        EXPECT_EQ(user.ExpiryDatetime(), c.expected);
    }
    // The table quotes its values, so a number without quotes needs a load of its own.
    TJsonFixture json;
    TUser user;
    user.Load(json.Object(R"({"start_datetime":1710066600999})"), false);
    EXPECT_EQ(user.StartDatetime(), QDateTime(day, QTime(10, 30), Qt::UTC)) << "a bare JSON number";
}

// Each text is one step outside the accepted form, and the load must fail instead of producing a
// shifted date. The offset limits meet those of DatesAreHeldInUtc: +18:00 and +05:59 are read,
// +18:01 and +05:60 are refused.
TEST(TUserLoad, MalformedDatesFail)
{
    const char *const cases[] = {
        "20x4-05-01T10:00:00Z",      // would be the year -1
        "2024-x5-01T10:00:00Z",      //
        "2024-05-01T10:00:00-99:00", // would move the date by 99 hours
        "2024-05-01T10:00:00+18:01", //
        "2024-05-01T10:00:00+19:00", //
        "2024-05-01T10:00:00+05:60", //
        "2024-05-01T10:00:00-0560",  //
        "2024-05-01T10:00+18:30",    // the short form, read by Qt's parser
        "2024-05-01T10:00:00+0x:00", //
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        TJsonFixture json;
        TUser user;
        try {
            user.Load(json.Object(std::string("{\"start_datetime\":\"") + text + "\"}"), false);
            // Reached only when Load did not throw; it reports the date that the bad text was
            // turned into.
            ADD_FAILURE() << "read as " << user.StartDatetime().toString(Qt::ISODate).toStdString();
        } catch (const Exception &failure) {
            // Only the beginning of the message is fixed; further text may follow the sentence.
            EXPECT_TRUE(
                failure.Message().startsWith(QStringLiteral("The server sent \"start_datetime\" as \"") +
                                             text + "\", which is not a date and time."))
                << failure.Message().toStdString();
        }
    }
}

// A failure message quotes the offending value, so a value of a million characters would otherwise
// end up whole in logs and dialogs. Whatever the member, the message must stay below 200
// characters and still name it.
TEST(TUserLoad, OneHugeBadValueIsQuotedAsAShortMarkedExcerpt)
{
    // The cases add an x or not, so lengths vary between 1000000 and slightly more. The expected
    // excerpt therefore ends after the first six digits of the length, which they share.
    const std::string huge(1000000, '7');
    // The value's first characters, then the mark with its length.
    const QString excerpt = QString(50, QLatin1Char('7')) + QStringLiteral("\u2026 (100000");
    // The members fail for different reasons: text that is neither a date nor a Boolean, a number
    // too large for a counter, text where an object belongs, and a list where text belongs. The
    // excerpt has to be made on each of these ways out.
    const std::pair<const char *, std::string> cases[] = {
        {"start_datetime", '"' + huge + "x\""}, {"expired", '"' + huge + "x\""},
        {"card_count", '"' + huge + '"'},       {"user_group_id", '"' + huge + '"'},
        {"name", "[\"" + huge + "\"]"},
    };
    for (const auto &[member, value] : cases) {
        SCOPED_TRACE(member);
        TJsonFixture json;
        TUser user;
        try {
            user.Load(json.Object(std::string("{\"") + member + "\":" + value + "}"), false);
            ADD_FAILURE() << "no failure";
        } catch (const Exception &failure) {
            // On failure the output is itself cut to 300 characters, so that a broken excerpt does
            // not flood the test log.
            EXPECT_LT(failure.Message().size(), 200) << failure.Message().left(300).toStdString();
            EXPECT_TRUE(failure.Message().contains(QLatin1String(member)));
            EXPECT_TRUE(failure.Message().contains(excerpt)) << failure.Message().left(300).toStdString();
        }
    }
}

// Shortest means the fewest digits that still give the same double. So 3.3 must not turn into
// 3.2999999999999998, while 0.30000000000000004 needs its 17 digits to differ from 0.3.
TEST(TJSONPath, NumbersWithAFractionReadAsTheirShortestText)
{
    const std::pair<const char *, const char *> cases[] = {
        {"3.3", "3.3"},    {"0.1", "0.1"},
        {"-2.5", "-2.5"},  {"12345678.9", "12345678.9"},
        {"5.0", "5"},      {"1.5e-7", "1.5e-07"},
        {"1e21", "1e+21"}, {"0.30000000000000004", "0.30000000000000004"},
    };
    for (const auto &[number, expected] : cases) {
        SCOPED_TRACE(number);
        TJsonFixture json;
        const simdjson::dom::object object = json.Object(std::string("{\"v\":") + number + "}");
        const QString text = TJSONPath::Text(object["v"].value(), "v");
        EXPECT_EQ(text, expected);
        // Guards against text that looks right but has lost precision.
        EXPECT_EQ(text.toDouble(), object["v"].get_double().value()) << "reads back as the same number";
    }
    TJsonFixture json;
    TUser user;
    // The same conversion seen through a user: a custom field's value may be sent as a bare number
    // and must be found as text.
    user.Load(json.Object(R"({"user_custom_fields":[{"item":3.3,"custom_field":{"id":"4","name":"Size"}}]})"),
              false);
    EXPECT_EQ(user.FindCustomUserFieldItem("4"), "3.3");
}

TEST(TUserLoad, ExpiredAcceptsBooleansInAnyCaseAndNumbers)
{
    const std::pair<const char *, bool> cases[] = {
        {"\"true\"", true}, {"\"TRUE\"", true}, {"\"False\"", false}, {"true", true}, {"false", false},
        {"\"0\"", false},   {"\"1\"", true},    {"0", false},         {"-1", true},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        TJsonFixture json;
        TUser user;
        // Starts from the opposite value, so a load that left the flag untouched would fail for
        // "false" as well as for "true".
        user.SetExpired(!expected);
        user.Load(json.Object(std::string("{\"expired\":") + text + "}"), false);
        EXPECT_EQ(user.Expired(), expected);
    }
}

// Load stops at the first member it cannot read and undoes nothing. In the first case the id "9"
// is kept, card_count fails, and the name "Late" is not taken.
TEST(TUserLoad, MistypedMembersFailWithTheMemberNamedAndKeepWhatWasRead)
{
    // 12.5 is refused rather than rounded, and 99999999999 is refused because it is beyond a
    // 32-bit integer, whose largest value is 2147483647.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"user_id":"9","card_count":"many","name":"Late"})", "card_count"},
        {R"({"user_id":"9","face_count":12.5})", "face_count"},
        {R"({"user_id":"9","last_modified":"99999999999"})", "last_modified"},
        {R"({"user_id":"9","expired":"perhaps"})", "expired"},
        {R"({"user_id":"9","start_datetime":"yesterday"})", "start_datetime"},
        {R"({"user_id":"9","name":{"first":"A"}})", "name"},
        {R"({"user_id":"9","user_group_id":"1"})", "user_group_id"},
        {R"({"user_id":"9","cards":{"id":"1"}})", "cards"},
    };
    for (const auto &[text, member] : cases) {
        SCOPED_TRACE(text);
        TJsonFixture json;
        TUser user;
        try {
            user.Load(json.Object(text), false);
            ADD_FAILURE() << "no failure";
        } catch (const Exception &failure) {
            EXPECT_TRUE(failure.Message().contains(QLatin1String(member))) << failure.Message().toStdString();
        }
        EXPECT_EQ(user.UserId(), "9");
        EXPECT_TRUE(user.Name().isEmpty());
    }
}

// Of the four entries, the one with an empty field name is dropped, the one without an item is
// kept with an empty value, and a repeated id is kept as a second entry.
TEST(TUserLoad, CustomFieldsWithANameAreAppended)
{
    TJsonFixture json;
    TUser user;
    user.Load(json.Object(R"({"user_custom_fields":[
        {"item":"B+","custom_field":{"id":"4","name":"Blood"}},
        {"item":"ignored","custom_field":{"id":"5","name":""}},
        {"custom_field":{"id":"6","name":"Locker"}},
        {"item":"second","custom_field":{"id":"4","name":"Blood"}}]})"),
              false);
    ASSERT_EQ(user.CampsAfegits.size(), 3u);
    // A custom field is stored in a TIdName with shifted meanings: IdId is the field's id, Id its
    // name, and Name the value held by the user.
    EXPECT_EQ(user.CampsAfegits[0]->IdId(), "4");
    EXPECT_EQ(user.CampsAfegits[0]->Id(), "Blood");
    EXPECT_EQ(user.CampsAfegits[0]->Name(), "B+");
    EXPECT_EQ(user.CampsAfegits[1]->Id(), "Locker");
    EXPECT_TRUE(user.CampsAfegits[1]->Name().isEmpty());

    // Look-ups use the first field with the id.
    EXPECT_EQ(user.FindCustomUserFieldItem("4"), "B+");
    EXPECT_EQ(user.FindCustomUserFieldItem("99"), "");
    TIdName same;
    same.SetIdId("4");
    same.SetName("B+");
    EXPECT_TRUE(user.ExistsCusomUserField(same));
    // "second" is in the list under id 4, but the look-up stops at the first field with that id,
    // whose value is "B+", and so reports no match.
    same.SetName("second");
    EXPECT_FALSE(user.ExistsCusomUserField(same));
    // FindCustomUserFieldItem gives empty text for an unknown id. Comparing that with an empty
    // name would claim a match, so this pair checks that the id must really be there.
    same.SetIdId("99");
    same.SetName("");
    EXPECT_FALSE(user.ExistsCusomUserField(same));
}

// Five cards go in and four come out, because the one without an id is skipped. A card type that
// has no id, an id that is not a number or one out of range does not fail the load; the card falls
// back to CardId_CSN.
TEST(TUserLoad, CardsWithAnIdAreAppended)
{
    TJsonFixture json;
    TUser user;
    user.Load(json.Object(R"({"cards":[
        {"id":"11","card_id":"123","display_card_id":"0123","status":"1","is_blocked":"true",
         "is_assigned":"TRUE","mobile_card":"false","card_type":{"id":"1","name":"Wiegand","type":"10"}},
        {"card_id":"no id, skipped"},
        {"id":12,"card_type":{"name":"no id"},"is_blocked":true},
        {"id":"13","card_type":{"id":"x","type":"y"}},
        {"id":"14","card_type":{"id":42}}]})"),
              false);
    ASSERT_EQ(user.Cards.size(), 4u);
    const TCard &first = *user.Cards[0];
    EXPECT_EQ(first.Id(), "11");
    EXPECT_EQ(first.CardId(), "123");
    EXPECT_EQ(first.DisplayCardId(), "0123");
    EXPECT_EQ(first.Status(), 1);
    EXPECT_TRUE(first.IsBlocked());
    // Stricter than the user's expired member, which accepts "TRUE" as well.
    EXPECT_FALSE(first.IsAssigned()) << "only the exact text true counts";
    EXPECT_FALSE(first.MobileCard());
    EXPECT_EQ(first.TypeId(), TCard_Id::CardId_WIEGAND);
    EXPECT_EQ(first.TypeName(), "Wiegand");

    EXPECT_EQ(user.Cards[1]->Id(), "12");
    EXPECT_EQ(user.Cards[1]->TypeId(), TCard_Id::CardId_CSN);
    // The type's name is read even though the missing id left the kind at its fallback.
    EXPECT_EQ(user.Cards[1]->TypeName(), "no id");
    EXPECT_TRUE(user.Cards[1]->IsBlocked());
    EXPECT_EQ(user.Cards[2]->TypeId(), TCard_Id::CardId_CSN) << "not a number";
    EXPECT_EQ(user.Cards[3]->TypeId(), TCard_Id::CardId_CSN) << "beyond the known card kinds";
}

// Find gives a position in the user list, or -1. With "2" present twice the first position, 1, is
// returned; case matters, and "1" does not match the longer "10".
TEST(TUsers, FindMatchesTheUserIdExactly)
{
    TUsers users;
    for (const char *id : {"10", "2", "abc", "2"}) {
        users.user.push_back(std::make_unique<TUser>());
        users.user.back()->SetUserId(id);
    }
    EXPECT_EQ(users.Find("2"), 1);
    EXPECT_EQ(users.Find("abc"), 2);
    EXPECT_EQ(users.Find("ABC"), -1);
    EXPECT_EQ(users.Find("1"), -1);
    EXPECT_EQ(TUsers().Find(""), -1);
}

// Enough rows for the list to be loaded by several threads.
std::string UserRows(int count, const std::map<int, std::string> &badMembers = {})
{
    // Row i has user id i, name "User i", group i modulo 7 and one card with id i, so a test can
    // work out what belongs at a position. Entries in badMembers are pasted into the row with that
    // number.
    std::string rows = "{\"rows\":[";
    for (int i = 0; i < count; ++i) {
        const auto bad = badMembers.find(i);
        // The extra member goes between user_id and name. A row that fails on it has therefore got
        // its id but not its name, which is how the bad-row test tells a half-read row from a
        // complete one.
        rows += (i ? ",{" : "{") + std::string("\"user_id\":\"") + std::to_string(i) + "\"," +
                (bad != badMembers.end() ? bad->second + "," : std::string()) + "\"name\":\"User " +
                std::to_string(i) + "\",\"disabled\":\"false\",\"user_group_id\":{\"id\":\"" +
                std::to_string(i % 7) + "\",\"name\":\"Group\"},\"cards\":[{\"id\":\"" + std::to_string(i) +
                "\"}]}";
    }
    return rows + "]}";
}

// However the work is split, the result must look as if the rows had been appended one by one
// behind the existing user.
TEST(TUsers, LongListsKeepTheRowsOrderAfterTheUsersThere)
{
    constexpr int Rows = 30000;
    TJsonFixture json;
    const simdjson::dom::object answer = json.Object(UserRows(Rows));
    TUsers users;
    users.user.push_back(std::make_unique<TUser>());
    users.user.back()->SetUserId("before");
    users.AppendRows(answer["rows"].get_array().value());
    ASSERT_EQ(users.user.size(), size_t(Rows) + 1);
    EXPECT_EQ(users.user[0]->UserId(), "before");
    for (int i = 0; i < Rows; ++i) {
        // Shifted by one because "before" holds position 0. Row 10, for example, is at position 11
        // and has group 3.
        const TUser &user = *users.user[size_t(i) + 1];
        // Assertions stop at the first wrong row, where expectations could report thousands.
        ASSERT_EQ(user.UserId(), QString::number(i));
        ASSERT_EQ(user.Name(), "User " + QString::number(i));
        ASSERT_EQ(user.UserGroup->Id(), QString::number(i % 7));
        ASSERT_EQ(user.Cards.size(), 1u);
        ASSERT_EQ(user.Cards[0]->Id(), QString::number(i));
    }
}

TEST(TUsers, FirstBadRowOfALongListEndsItKeepingTheRowsBefore)
{
    // Bad rows far apart, so that different threads meet them; the first row's failure counts.
    constexpr int Rows = 30000;
    const int badRows[] = {200, 12000, 29000};
    // Each pass leaves out the bad rows before its own: the first has all three, the second has
    // 12000 and 29000, the last has 29000 alone. The expected failure thus moves along the list.
    for (const int first : badRows) {
        SCOPED_TRACE(first);
        std::map<int, std::string> bad;
        for (const int row : badRows)
            if (row >= first)
                bad[row] = "\"card_count\":\"row " + std::to_string(row) + "\"";
        TJsonFixture json;
        const simdjson::dom::object answer = json.Object(UserRows(Rows, bad));
        TUsers users;
        try {
            users.AppendRows(answer["rows"].get_array().value());
            ADD_FAILURE() << "no failure";
        } catch (const Exception &failure) {
            EXPECT_EQ(failure.Message(),
                      QStringLiteral("The server sent \"card_count\" as \"row %1\", which is not "
                                     "a whole number.")
                          .arg(first));
        }
        // The failing row itself stays in the list. For row 200 that makes 201 users: 0 to 199
        // complete, and 200 with its id but no name.
        ASSERT_EQ(users.user.size(), size_t(first) + 1);
        EXPECT_EQ(users.user[size_t(first) - 1]->Name(), "User " + QString::number(first - 1));
        EXPECT_EQ(users.user[size_t(first)]->UserId(), QString::number(first)) << "read as far as it goes";
        EXPECT_TRUE(users.user[size_t(first)]->Name().isEmpty());
    }
}

// A second load changes just the members it brings, and an id sent as a number is kept as text.
TEST(TIdName, LoadSetsOnlyTheMembersPresent)
{
    TJsonFixture json;
    TIdName group;
    group.SetId("old id");
    group.SetName("old name");
    group.Load(json.Object(R"({"name":"New"})"));
    EXPECT_EQ(group.Id(), "old id");
    EXPECT_EQ(group.Name(), "New");
    group.Load(json.Object(R"({"id":5})"));
    EXPECT_EQ(group.Id(), "5");
}

} // namespace
