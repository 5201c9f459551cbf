// The generated site: deterministic and in the server's stored form.
#include "SimulatorClient.h"
#include "UserRecord.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <set>

using Json = nlohmann::ordered_json;

namespace {

using Site = LoggedInSite;

// Every scalar of the stored form is a JSON string.
void expectOnlyStrings(const Json &value, const std::string &where)
{
    // Descends into objects and arrays and adds each key or array index to the path, so a failure
    // can name a place such as 7.cards.0.id. An empty object or array passes, having no scalar in
    // it.
    if (value.is_object() || value.is_array()) {
        for (const auto &member : value.items())
            expectOnlyStrings(member.value(), where + "." + member.key());
        return;
    }
    EXPECT_TRUE(value.is_string()) << where << " is " << value.dump();
}

TEST(GeneratedSite, SameSeedGivesTheSameSiteAndAnotherSeedAnother)
{
    Site first(120, 7), second(120, 7), other(120, 8);
    const std::string list = first.list();
    EXPECT_EQ(list, second.list());
    EXPECT_NE(list, other.list());

    const Json rows = Json::parse(list)["UserCollection"]["rows"];
    for (const Json &row : rows)
        if (row["photo_exists"] == "true") {
            // The list says only whether a photo exists, so the users that have one are fetched
            // singly to compare the whole record, picture included.
            const std::string id = row["user_id"];
            EXPECT_EQ(first.simulator->userJson(id), second.simulator->userJson(id));
        }
}

TEST(GeneratedSite, RowsCarryEveryMemberOfTheUserRecordAsStrings)
{
    Site site(300);
    const Json rows = Json::parse(site.list())["UserCollection"]["rows"];
    ASSERT_EQ(rows.size(), 300u);

    const char *members[] = {"user_id",
                             "name",
                             "disabled",
                             "card_count",
                             "qr_count",
                             "mobile_count",
                             "face_count",
                             "visual_face_count",
                             "fingerprint_template_count",
                             "last_modified",
                             "email",
                             "phone",
                             "password_exists",
                             "photo_exists",
                             "pin_exists",
                             "start_datetime",
                             "expiry_datetime",
                             "expired",
                             "user_title",
                             "department",
                             "user_group_id",
                             "user_custom_fields",
                             "cards"};
    int photos = 0, accented = 0, withCards = 0, withCustomFields = 0;
    for (const Json &row : rows) {
        for (const char *member : members)
            EXPECT_TRUE(row.contains(member)) << row["user_id"] << " lacks " << member;
        expectOnlyStrings(row, row["user_id"].get<std::string>());
        // The count is stored as text and must agree with the array beside it: two cards mean "2".
        EXPECT_EQ(row["card_count"], std::to_string(row["cards"].size()));
        photos += row["photo_exists"] == "true";
        const std::string name = row["name"];
        // In UTF-8, bytes from 0x80 up occur only in characters outside ASCII. Without the cast, a
        // signed char would be negative there and never reach 0x80.
        accented += std::any_of(name.begin(), name.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        withCards += !row["cards"].empty();
        withCustomFields += !row["user_custom_fields"].empty();
    }
    // For 300 users the bounds are 75 and 125, both excluded, so 76 to 124 photos pass around the
    // expected 100.
    EXPECT_GT(photos, 300 / 4);
    EXPECT_LT(photos, 300 * 5 / 12) << "about a third have a photo";
    EXPECT_GT(accented, 50);
    EXPECT_GT(withCards, 50);
    EXPECT_GT(withCustomFields, 250);

    EXPECT_EQ(rows[0]["user_id"], "1");
    EXPECT_EQ(rows[100]["user_id"], "101");
    std::vector<std::string> lastIds;
    // The last three rows carry the unusual ids: leading zeros, letters and a space. Code that
    // takes a user id for a number would change or lose them.
    for (std::size_t index = 297; index < 300; ++index)
        lastIds.push_back(rows[index]["user_id"]);
    EXPECT_EQ(lastIds, (std::vector<std::string>{"0042", "V-001", "ext 7"})) << "ids beside plain numbers";
    // The size counts bytes of UTF-8, so an accented letter adds more than one.
    EXPECT_GT(rows[4]["name"].get<std::string>().size(), 48u) << "one name longer than the program keeps";
}

TEST(GeneratedSite, PhotosAreJpegOrPngPicturesOfThePhotoFrameShape)
{
    Site site(60);
    const Json rows = Json::parse(site.list())["UserCollection"]["rows"];
    std::set<QByteArray> formats;
    for (const Json &row : rows) {
        if (row["photo_exists"] != "true")
            continue;
        const Json user = Json::parse(site.simulator->userJson(row["user_id"]));
        // The buffer below refers to this array without copying it, so the array has to outlive
        // both buffer and reader.
        QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(user["photo"]));
        QBuffer buffer(&data);
        QImageReader reader(&buffer);
        formats.insert(reader.format()); // read from the data itself, before the picture
        const QImage picture = reader.read();
        ASSERT_FALSE(picture.isNull()) << row["user_id"];
        // Multiplying crosswise keeps the 76:100 shape test in whole numbers: 152 by 200 gives
        // 15200 on both sides, where a division would have to round.
        EXPECT_EQ(picture.width() * 100, picture.height() * 76);
    }
    // Comparing the whole set demands that both formats occur among the 60 users and that no third
    // one does.
    EXPECT_EQ(formats, (std::set<QByteArray>{"jpeg", "png"}));
}

// Timing lives in bench/site_generation; here only what a whole-site answer holds.
TEST(GeneratedSite, WholeListIsServedCompleteAndTheSameEachTime)
{
    constexpr int users = 5000;
    Site site(users);
    const std::string list = site.list();
    EXPECT_EQ(list, site.list());

    const Json answer = Json::parse(list);
    EXPECT_EQ(answer["UserCollection"]["total"], std::to_string(users));
    // A reference, as copying 5000 parsed rows would gain nothing; answer has to stay alive as
    // long as it is used.
    const Json &rows = answer["UserCollection"]["rows"];
    ASSERT_EQ(rows.size(), std::size_t(users));
    // The unusual ids sit at the end whatever the size of the site: this is the same last id as
    // with 300 users.
    EXPECT_EQ(rows[users - 1]["user_id"], "ext 7");
}

TEST(V2Text, CountersIdsAndFlagsBecomeRealJsonValues)
{
    struct Case
    {
        const char *stored, *v2;
    };
    // A value is converted by its key and only if its text fits: "0042" under id becomes 42, while
    // "abc" under last_modified and "yes" under expired stay strings. The user_id keeps its text,
    // and so do plain array elements, which have no key of their own. The 20-digit total exceeds
    // the signed 64-bit range and stays a string. An escaped "id" inside a name must not be taken
    // for a key, and spaces between tokens are kept.
    const Case cases[] = {
        {R"({"card_count":"3","disabled":"false","name":"7"})",
         R"({"card_count":3,"disabled":false,"name":"7"})"},
        {R"({"user_group_id":{"id":"0042","name":"1"}})", R"({"user_group_id":{"id":42,"name":"1"}})"},
        {R"({"last_modified":"abc","expired":"yes","status":"-2"})",
         R"({"last_modified":"abc","expired":"yes","status":-2})"},
        {R"({"user_id":"12","phone":"600"})", R"({"user_id":"12","phone":"600"})"},
        {R"({"name":"a \"id\": \\","id":"5"})", R"({"name":"a \"id\": \\","id":5})"},
        {R"({"cards":[{"id":"1","is_blocked":"true"}],"list":["1","true"]})",
         R"({"cards":[{"id":1,"is_blocked":true}],"list":["1","true"]})"},
        {R"({ "id" : "9" , "total":"12345678901234567890"})",
         R"({ "id" : 9 , "total":"12345678901234567890"})"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bs2sim::toV2Text(c.stored), c.v2) << c.stored;
        // Parsed as well as compared, so that a mistake in an expected text is noticed too: 0042
        // without quotes, for one, is not valid JSON.
        EXPECT_FALSE(Json::parse(bs2sim::toV2Text(c.stored), nullptr, false).is_discarded());
    }
}

} // namespace
