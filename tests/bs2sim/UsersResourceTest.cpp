// The simulator's sessions and its users resource, spoken to over real HTTP on loopback.
#include "SimulatorClient.h"

#include "base/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

using Json = nlohmann::ordered_json;

namespace {

// The tests count on exactly 60 generated users: totals of 61 below mean those plus one added by
// the test.
class UsersResourceTest : public ::testing::Test, protected LoggedInSite
{
protected:
    UsersResourceTest() : LoggedInSite(60) {}

    // For answers that hold a user collection: indexing a const JSON object with a missing key is
    // undefined. The rows are returned as a copy, since the parsed answer ends with the call.
    Json rowsOf(const std::string &path)
    {
        const Json answer = SimulatorClient::json(client->get(path));
        return answer["UserCollection"]["rows"];
    }
};

TEST_F(UsersResourceTest, LoginHandsOutASessionThatLogoutEnds)
{
    // A second client beside the fixture's own, so that ending its session can be told apart from
    // ending them all.
    SimulatorClient other(*simulator);
    EXPECT_EQ(other.get("/api/users/2")->status, 401);

    const httplib::Result login = other.login();
    ASSERT_EQ(login->status, 200);
    EXPECT_EQ(other.sessionId().size(), 32u);
    // Two logins of the same administrator get different ids, which lets one of them log out
    // alone.
    EXPECT_NE(other.sessionId(), client->sessionId());
    EXPECT_EQ(SimulatorClient::json(login)["Response"]["code"], "0");
    EXPECT_EQ(other.get("/api/users/2")->status, 200);

    // The request has no body; the session to end is the one named in the header.
    EXPECT_EQ(other.post("/api/logout", "")->status, 200);
    const httplib::Result after = other.get("/api/users/2");
    EXPECT_EQ(after->status, 401);
    EXPECT_EQ(SimulatorClient::json(after)["Response"]["code"], "10");
    EXPECT_EQ(SimulatorClient::json(after)["Response"]["message"], "Login required.");
    EXPECT_EQ(client->get("/api/users/2")->status, 200) << "another session stays open";
}

TEST_F(UsersResourceTest, WrongCredentialsAndUnknownSessionsAreRefused)
{
    struct Case
    {
        const char *loginId, *password;
    };
    // The first two cases differ from the right credentials in the case of one letter, so both
    // parts must be compared exactly.
    for (const Case &wrong : {Case{"admin", "Admin"}, Case{"Admin", "admin"}, Case{"", ""}}) {
        SimulatorClient other(*simulator);
        const httplib::Result answer = other.login(wrong.loginId, wrong.password);
        EXPECT_EQ(answer->status, 401) << wrong.loginId << "/" << wrong.password;
        // Without the header the client keeps its empty session id, so a refused login cannot be
        // used by mistake.
        EXPECT_FALSE(answer->has_header("bs-session-id"));
        const Json envelope = SimulatorClient::json(answer)["Response"];
        EXPECT_NE(envelope["code"], "0");
        EXPECT_FALSE(envelope["message"].get<std::string>().empty());
    }
    SimulatorClient forged(*simulator);
    // A valid id with one more character: a comparison of the beginning alone would accept it.
    forged.setSessionId(client->sessionId() + "0");
    EXPECT_EQ(forged.get("/api/users?limit=0&group_id=1")->status, 401);
}

TEST_F(UsersResourceTest, ConfiguredAdministratorIsTheOnlyLogin)
{
    bs2sim::Options options;
    options.users = 5;
    options.adminLogin = "operador";
    // The quotation mark has to survive JSON escaping in the login body and parsing on the other
    // side.
    options.adminPassword = "s3cret\"pass";
    bs2sim::Simulator own(options);
    own.start();
    SimulatorClient other(own);
    // The default admin/admin stops working once the options name another administrator.
    EXPECT_EQ(other.login()->status, 401);
    EXPECT_EQ(other.login("operador", "s3cret\"pass")->status, 200);
}

TEST_F(UsersResourceTest, GroupListHoldsTheGroupAndItsSubgroupsWithStringTotals)
{
    const Json everyone = SimulatorClient::json(client->get("/api/users?limit=0&group_id=1"));
    EXPECT_EQ(everyone["UserCollection"]["total"], "60");
    ASSERT_EQ(everyone["UserCollection"]["rows"].size(), 60u);
    EXPECT_EQ(everyone["Response"]["code"], "0");

    // Group 2 "Oficines" has the subgroups 3 and 4, and 10 to 12 below 3.
    const Json offices = SimulatorClient::json(client->get("/api/users?limit=0&group_id=2"));
    // Collects the distinct groups that occur among the listed users.
    std::set<std::string> groups;
    for (const Json &row : offices["UserCollection"]["rows"])
        groups.insert(row["user_group_id"]["id"].get<std::string>());
    const std::set<std::string> officeGroups{"2", "3", "4", "10", "11", "12"};
    // std::includes needs both ranges sorted alike, which two sets of strings are. A subset is
    // enough here, since a subgroup may happen to have no users.
    EXPECT_TRUE(std::includes(officeGroups.begin(), officeGroups.end(), groups.begin(), groups.end()));
    // More than one group must occur, or a list of group 2 alone would pass the check above.
    EXPECT_GT(groups.size(), 1u);
    EXPECT_EQ(offices["UserCollection"]["total"], std::to_string(offices["UserCollection"]["rows"].size()));

    // Counts the same users independently, from the full list. A user has one group and is counted
    // at most once, so equal numbers mean that nobody is missing from the group's list or added to
    // it.
    int inSubgroups = 0;
    for (const std::string &group : officeGroups)
        for (const Json &row : everyone["UserCollection"]["rows"])
            inSubgroups += row["user_group_id"]["id"] == group;
    EXPECT_EQ(int(offices["UserCollection"]["rows"].size()), inSubgroups);
}

TEST_F(UsersResourceTest, ParametersFormPagesAndOrders)
{
    const Json all = rowsOf("/api/users?limit=0&group_id=1");
    // No group is given here, and the page still comes from the same 60 users in the same order:
    // offset 20 starts at row 20 of the full list.
    const Json page = SimulatorClient::json(client->get("/api/users?limit=10&offset=20"));
    EXPECT_EQ(page["UserCollection"]["total"], "60") << "the total counts every match";
    ASSERT_EQ(page["UserCollection"]["rows"].size(), 10u);
    EXPECT_EQ(page["UserCollection"]["rows"][0], all[20]);

    // The flag after the colon means descending, so "name:false" is ascending.
    const Json byName = rowsOf("/api/users?limit=0&group_id=1&order_by=name:false");
    const Json byNameDescending = rowsOf("/api/users?limit=0&group_id=1&order_by=name:true");
    ASSERT_EQ(byName.size(), 60u);
    // The names are compared byte by byte, so the order expected is that of the UTF-8 bytes and
    // not that of a language.
    for (std::size_t index = 1; index < byName.size(); ++index)
        EXPECT_LE(byName[index - 1]["name"].get<std::string>(), byName[index]["name"].get<std::string>());
    EXPECT_EQ(byNameDescending[0], byName[59]);

    // A limit that is not a number is refused rather than read as 0, which would mean the whole
    // list.
    EXPECT_EQ(client->get("/api/users?limit=ten")->status, 400);
    EXPECT_EQ(rowsOf("/api/users?limit=0&group_id=999").size(), 0u) << "an unknown group has nobody";
}

TEST_F(UsersResourceTest, V2SearchMatchesIdNameAndMailIgnoringCaseWithRealNumbers)
{
    // Numbers and the flag are stored as strings on purpose, so that the search below has
    // something to convert.
    simulator->addUserJson(R"({"user_id":"7001","name":"Àngels Núñez","email":"a.nunez@example.com",
        "user_group_id":{"id":"3","name":"Barcelona"},"card_count":"2","disabled":"true"})");
    // Searches from the root group, so that the text alone decides who matches.
    const auto search = [this](const std::string &text, int limit = 0) {
        const Json body = {
            {"limit", limit}, {"search_text", text}, {"user_group_id", "1"}, {"order_by", "name:false"}};
        return SimulatorClient::json(client->post("/api/v2/users/search", body.dump()));
    };
    // One text for each searched member, name, id and mail. The first is a part of the name with
    // the case of accented letters swapped too, so folding ASCII letters alone would not find it.
    for (const char *text : {"àNGELS NÚÑ", "7001", "A.NUNEZ@EXAMPLE"}) {
        const Json answer = search(text);
        ASSERT_EQ(answer["UserCollection"]["total"], 1) << text;
        const Json &row = answer["UserCollection"]["rows"][0];
        EXPECT_EQ(row["user_id"], "7001");
        // The stored "2", "true" and "3" come back as a number, a boolean and a number.
        EXPECT_EQ(row["card_count"], 2);
        EXPECT_EQ(row["disabled"], true);
        EXPECT_EQ(row["user_group_id"]["id"], 3);
    }
    EXPECT_EQ(search("no such person")["UserCollection"]["total"], 0);
    // An empty text matches everyone: the 60 generated users and the one added. The limit cuts the
    // rows to 5 but not the total.
    const Json limited = search("", 5);
    EXPECT_EQ(limited["UserCollection"]["total"], 61);
    EXPECT_EQ(limited["UserCollection"]["rows"].size(), 5u);
    EXPECT_EQ(client->post("/api/v2/users/search", "not json")->status, 400);
}

TEST_F(UsersResourceTest, OneUserComesWithItsPhotoAndUnknownIdsAre404)
{
    const Json rows = rowsOf("/api/users?limit=0&group_id=1");
    // List rows have the flag as the string "true", so comparing it with a boolean would find
    // nobody.
    const auto withPhoto =
        std::find_if(rows.begin(), rows.end(), [](const Json &row) { return row["photo_exists"] == "true"; });
    ASSERT_NE(withPhoto, rows.end());
    EXPECT_FALSE(withPhoto->contains("photo")) << "list rows carry no pictures";

    const Json user =
        SimulatorClient::json(client->get("/api/users/" + (*withPhoto)["user_id"].get<std::string>()));
    EXPECT_EQ(user["Response"]["code"], "0");
    EXPECT_FALSE(user["User"]["photo"].get<std::string>().empty());

    // Ids that need percent-encoding in the path.
    const Json odd = SimulatorClient::json(client->get("/api/users/ext%207"));
    EXPECT_EQ(odd["User"]["user_id"], "ext 7");

    const httplib::Result unknown = client->get("/api/users/nobody");
    EXPECT_EQ(unknown->status, 404);
    EXPECT_NE(SimulatorClient::json(unknown)["Response"]["code"], "0");
    // An unknown user gives an empty string here, not an exception; other tests use this to see
    // that a user is gone.
    EXPECT_EQ(simulator->userJson("nobody"), "");
}

TEST_F(UsersResourceTest, PutChangesOnlyTheGivenMembers)
{
    const Json before = Json::parse(simulator->userJson("2"));
    // If user 2 were in group 4 already, the move below would prove nothing.
    ASSERT_NE(before["user_group_id"]["id"], "4");
    rowsOf("/api/users?limit=0&group_id=4"); // now cached
    // The group is given by a numeric id without a name; the stored form has the id as a string
    // and the name looked up.
    const httplib::Result put = client->put(
        "/api/users/2", R"({"User":{"photo":"iVBORw0KGgo=","name":"Núria Nova","user_group_id":{"id":4}}})");
    ASSERT_EQ(put->status, 200);
    EXPECT_EQ(SimulatorClient::json(put)["Response"]["code"], "0");

    Json after = Json::parse(simulator->userJson("2"));
    EXPECT_EQ(after["photo"], "iVBORw0KGgo=");
    // The flag was not sent: it follows from the photo.
    EXPECT_EQ(after["photo_exists"], "true");
    EXPECT_EQ(after["name"], "Núria Nova");
    EXPECT_EQ(after["user_group_id"], (Json{{"id", "4"}, {"name", "Madrid"}})) << "stored as strings, named";
    for (const char *unchanged : {"email", "phone", "cards", "user_custom_fields", "start_datetime"})
        EXPECT_EQ(after[unchanged], before[unchanged]) << unchanged;
    // The same photo must come back over HTTP, not just from the stored row.
    EXPECT_EQ(SimulatorClient::json(client->get("/api/users/2"))["User"]["photo"], "iVBORw0KGgo=");
    bool listed = false;
    // The same request as the one made before the change, so an outdated cached answer would lack
    // the user.
    for (const Json &row : rowsOf("/api/users?limit=0&group_id=4"))
        listed = listed || row["user_id"] == "2";
    EXPECT_TRUE(listed) << "a cached list answer must follow the change";

    struct Case
    {
        const char *path, *body;
        int status;
    };
    // An unknown user is 404, while an unknown group or a body without "User" for a known user is
    // 400.
    for (const Case &bad : {Case{"/api/users/nobody", R"({"User":{"name":"x"}})", 404},
                            Case{"/api/users/2", R"({"User":{"user_group_id":{"id":999}}})", 400},
                            Case{"/api/users/2", R"({"name":"no User member"})", 400}}) {
        const httplib::Result answer = client->put(bad.path, bad.body);
        EXPECT_EQ(answer->status, bad.status) << bad.body;
        EXPECT_NE(SimulatorClient::json(answer)["Response"]["code"], "0");
    }
    // Group 4 is the result of the good change above, so the refused one with group 999 left no
    // trace.
    EXPECT_EQ(Json::parse(simulator->userJson("2"))["user_group_id"]["id"], "4")
        << "a refused change changes nothing";
}

TEST_F(UsersResourceTest, PostAddsAndDeleteRemoves)
{
    // Gives the group without its name and one card without a card count, so both have to be
    // filled in.
    const std::string body = R"({"User":{"user_id":"9100","name":"Pere Nou","user_group_id":{"id":5},
        "start_datetime":"2001-01-01T00:00:00.000Z","cards":[{"id":"12"}]}})";
    ASSERT_EQ(client->post("/api/users", body)->status, 200);
    const Json stored = Json::parse(simulator->userJson("9100"));
    EXPECT_EQ(stored["name"], "Pere Nou");
    EXPECT_EQ(stored["user_group_id"]["name"], "Producció");
    // Derived from the card list, which has one entry.
    EXPECT_EQ(stored["card_count"], "1");
    EXPECT_EQ(stored["disabled"], "false") << "members not given take the server's defaults";
    EXPECT_EQ(SimulatorClient::json(client->get("/api/users?limit=0&group_id=1"))["UserCollection"]["total"],
              "61");

    // The same body a second time: the id is taken now. The envelope repeats the status as a
    // string.
    const httplib::Result again = client->post("/api/users", body);
    EXPECT_EQ(again->status, 409);
    EXPECT_EQ(SimulatorClient::json(again)["Response"]["code"], "409");
    EXPECT_EQ(client->post("/api/users", R"({"User":{"name":"no id"}})")->status, 400);

    // Deletion names the user in the query, where reading and changing have the id in the path.
    ASSERT_EQ(client->del("/api/users?id=9100")->status, 200);
    EXPECT_EQ(simulator->userJson("9100"), "");
    // Deleting twice is an error and not a silent success.
    EXPECT_EQ(client->del("/api/users?id=9100")->status, 404);
    // The same list was read after the addition with a total of 61, so the deletion must also
    // reach a cached answer.
    EXPECT_EQ(SimulatorClient::json(client->get("/api/users?limit=0&group_id=1"))["UserCollection"]["total"],
              "60");
}

TEST_F(UsersResourceTest, ConcurrentClientsSeeWholeAnswers)
{
    constexpr int Rounds = 40;
    // Four threads add to this counter. They count failures instead of checking in place, and the
    // main thread checks the sum once.
    std::atomic<int> brokenAnswers{0};
    std::vector<std::thread> clients;
    // The writer's number is captured by value because the loop changes it while the thread may
    // still be starting. The other captures are references to objects that live until the join.
    for (int writer = 0; writer < 2; ++writer)
        clients.emplace_back([&, writer] {
            // Each thread has its own connection but shares the fixture's session, whose id is
            // only read while the threads run.
            SimulatorClient own(*simulator);
            own.setSessionId(client->sessionId());
            for (int round = 0; round < Rounds; ++round) {
                const Json body = {{"User", {{"name", "Writer " + std::to_string(round)}}}};
                // Writer 0 changes user 10 and writer 1 user 11. With one writer per user the
                // final name is predictable.
                const httplib::Result answer =
                    own.put("/api/users/" + std::to_string(10 + writer), body.dump());
                // A failed request has no response to look into, so that is tested first.
                brokenAnswers += !answer || answer->status != 200;
            }
        });
    for (int reader = 0; reader < 2; ++reader)
        clients.emplace_back([&] {
            SimulatorClient own(*simulator);
            own.setSessionId(client->sessionId());
            for (int round = 0; round < Rounds; ++round) {
                const Json list = SimulatorClient::json(own.get("/api/users?limit=0&group_id=1"));
                // A body cut short parses to a discarded value, and indexing that would throw, so
                // it is tested before the rows are counted. The writers only rename, so the count
                // stays 60.
                brokenAnswers += list.is_discarded() || list["UserCollection"]["rows"].size() != 60;
            }
        });
    // The joins come before the check, as the threads still use the counter and the fixture's
    // client until then.
    for (std::thread &thread : clients)
        thread.join();
    EXPECT_EQ(brokenAnswers, 0);
    // Rounds run from 0 to 39, so the last name written is "Writer 39".
    for (const char *userId : {"10", "11"})
        EXPECT_EQ(Json::parse(simulator->userJson(userId))["name"], "Writer " + std::to_string(Rounds - 1));
}

TEST_F(UsersResourceTest, StoredRowsAreServedVerbatim)
{
    // Holds values outside the usual forms, such as a card count that is no number.
    const std::string row =
        R"({"user_id":"odd-1","name":"x","card_count":"many","start_datetime":"978307200123"})";
    simulator->addUserJson(row);
    EXPECT_EQ(simulator->userJson("odd-1"), row);
    // Searched for as raw text: parsing and writing the row again could change spacing or member
    // order unnoticed.
    const std::string list = client->get("/api/users?limit=0&group_id=1")->body;
    EXPECT_NE(list.find(row), std::string::npos);

    // A row must be a JSON object with a user id: an array, an object without the id and plain
    // text are refused with an exception.
    for (const char *bad : {"[1,2]", "{\"name\":\"no id\"}", "not json"})
        EXPECT_THROW(simulator->addUserJson(bad), Exception) << bad;
}

TEST_F(UsersResourceTest, CustomFieldsAndGroupsAnswerInTheServerForms)
{
    const Json fields = SimulatorClient::json(client->get("/api/setting/custom_fields"));
    const Json &collection = fields["CustomFieldCollection"];
    // The total is a string in this answer and has to be converted before it can be compared with
    // the number of rows.
    ASSERT_TRUE(collection["total"].is_string());
    ASSERT_EQ(std::stoul(collection["total"].get<std::string>()), collection["rows"].size());
    for (const Json &field : collection["rows"]) {
        EXPECT_TRUE(field["id"].is_string());
        EXPECT_FALSE(field["name"].get<std::string>().empty());
    }

    const Json groups = SimulatorClient::json(client->get("/api/user_groups"));
    const Json &root = groups["UserGroupCollection"]["rows"][0];
    EXPECT_EQ(root["name"], "All Users");
    // The root is the one place where a group has no parent, and the member is left out instead of
    // being empty.
    EXPECT_FALSE(root.contains("parent_id"));
    const Json found =
        SimulatorClient::json(client->post("/api/v2/user_groups/search", R"({"user_group_id_list":["3"]})"));
    ASSERT_EQ(found["UserGroupCollection"]["rows"].size(), 1u);
    // The v2 search has numbers again: group 3 lies below group 2, at depth 2.
    EXPECT_EQ(found["UserGroupCollection"]["rows"][0]["depth"], 2);
    EXPECT_EQ(found["UserGroupCollection"]["rows"][0]["parent_id"]["id"], 2);
}

TEST_F(UsersResourceTest, CardsOfTheUsersArePagedAndNewOnesRegistered)
{
    // The expected owners, gathered from the user list, so that the card list is checked against
    // another resource.
    std::map<std::string, std::string> ownerOfCard;
    for (const Json &user : rowsOf("/api/users?limit=0&group_id=1"))
        for (const Json &card : user["cards"])
            ownerOfCard[card["id"]] = user["user_id"];
    // Enough cards for the page of three rows from offset 4 that is read below.
    ASSERT_GT(ownerOfCard.size(), 10u);

    const Json all = SimulatorClient::json(client->get("/api/cards?offset=0&limit=0"))["CardCollection"];
    EXPECT_EQ(all["total"], std::to_string(ownerOfCard.size()));
    ASSERT_EQ(all["rows"].size(), ownerOfCard.size());
    // A card unknown to the map would get an empty owner from the index operator and fail the
    // comparison.
    for (const Json &card : all["rows"])
        EXPECT_EQ(card["user_id"]["user_id"], ownerOfCard[card["id"]]) << card.dump();

    // Rows 4 to 6 of the full list; the total stays that of the full list.
    const Json page = SimulatorClient::json(client->get("/api/cards?offset=4&limit=3"))["CardCollection"];
    EXPECT_EQ(page["total"], all["total"]);
    ASSERT_EQ(page["rows"].size(), 3u);
    EXPECT_EQ(page["rows"][0], all["rows"][4]);

    const std::string card =
        R"({"CardCollection":{"rows":[{"card_type":{"id":"1","type":"1"},"card_id":"777000111",
        "display_card_id":"777000111","idDel":false,"wiegand_format_id":{"id":"0"}}]}})";
    const Json registered = SimulatorClient::json(client->post("/api/cards", card));
    EXPECT_EQ(registered["Response"]["code"], "0");
    EXPECT_EQ(registered["CardCollection"]["total"], "1");
    const Json &added = registered["CardCollection"]["rows"][0];
    // Ids go on from the number of cards: with 50 cards the new one would be "51".
    EXPECT_EQ(added["id"], std::to_string(ownerOfCard.size() + 1));
    EXPECT_EQ(added["card_id"], "777000111");
    // The request had just the type's id and type; the name is filled in.
    EXPECT_EQ(added["card_type"]["name"], "Wiegand");
    EXPECT_EQ(added["is_assigned"], "false");
    EXPECT_EQ(SimulatorClient::json(client->get("/api/cards?offset=0&limit=1"))["CardCollection"]["total"],
              std::to_string(ownerOfCard.size() + 1));
    // The very same body again, so the card number is what collides.
    EXPECT_EQ(client->post("/api/cards", card)->status, 409) << "a card number is registered once";
    // Here the collection is an array where an object with rows is expected.
    EXPECT_EQ(client->post("/api/cards", R"({"CardCollection":[]})")->status, 400);

    const Json formats = SimulatorClient::json(client->get("/api/cards/wiegand_formats"));
    ASSERT_FALSE(formats["WiegandFormatCollection"]["rows"].empty());
    EXPECT_TRUE(formats["WiegandFormatCollection"]["rows"][0].contains("length"));
}

// As the real server: a new card needs each field it checks, and a card is one user's at a time.
TEST_F(UsersResourceTest, ARegisteredCardNeedsEveryFieldAndBelongsToOneUser)
{
    // Wraps the members of one card into a full request body, so the cases below differ in those
    // members alone.
    const auto row = [](const std::string &members) {
        return R"({"CardCollection":{"rows":[{)" + members + "}]}}";
    };
    // The pattern for the cases below, which depart from it in one respect each.
    const std::string good =
        R"("card_type":{"id":"0","type":"0"},"card_id":"5550001","display_card_id":"5550001",)"
        R"("idDel":false,"wiegand_format_id":{"id":"1"})";
    // In order: the format is missing, the format id is refused, type and id disagree, the type
    // has numbers instead of strings, the displayed number differs, the flag is a string, and the
    // card number has a letter. The last case changes both numbers alike, so that they still
    // agree.
    const struct
    {
        const char *members;
        const char *named; // in the refusal
    } bad[] = {
        {R"("card_type":{"id":"0","type":"0"},"card_id":"5550001","display_card_id":"5550001","idDel":false)",
         "wiegand_format_id"},
        {R"("card_type":{"id":"0","type":"0"},"card_id":"5550001","display_card_id":"5550001","idDel":false,)"
         R"("wiegand_format_id":{"id":"8"})",
         "wiegand_format_id"},
        {R"("card_type":{"id":"0","type":"1"},"card_id":"5550001","display_card_id":"5550001","idDel":false,)"
         R"("wiegand_format_id":{"id":"1"})",
         "card_type"},
        {R"("card_type":{"id":0,"type":0},"card_id":"5550001","display_card_id":"5550001","idDel":false,)"
         R"("wiegand_format_id":{"id":"1"})",
         "card_type"},
        {R"("card_type":{"id":"0","type":"0"},"card_id":"5550001","display_card_id":"5550002","idDel":false,)"
         R"("wiegand_format_id":{"id":"1"})",
         "display_card_id"},
        {R"("card_type":{"id":"0","type":"0"},"card_id":"5550001","display_card_id":"5550001","idDel":"false",)"
         R"("wiegand_format_id":{"id":"1"})",
         "idDel"},
        {R"("card_type":{"id":"0","type":"0"},"card_id":"55a","display_card_id":"55a","idDel":false,)"
         R"("wiegand_format_id":{"id":"1"})",
         "card_id"},
    };
    for (const auto &c : bad) {
        const httplib::Result answer = client->post("/api/cards", row(c.members));
        EXPECT_EQ(answer->status, 400) << c.members;
        // The message must name the member at fault; a bare 400 could come from another check.
        EXPECT_NE(SimulatorClient::json(answer)["Response"]["message"].get<std::string>().find(c.named),
                  std::string::npos)
            << c.members;
    }
    // Has the same card number as most refused cases, so it would be a duplicate if one of them
    // had been stored.
    const Json registered = SimulatorClient::json(client->post("/api/cards", row(good)));
    ASSERT_EQ(registered["Response"]["code"], "0");
    const std::string id = registered["CardCollection"]["rows"][0]["id"];

    // The cards sent become the user's whole list, as full rows.
    Json cards = Json::array();
    // The user's present cards are sent along with the new one, because the list sent replaces the
    // stored one and leaving them out would take them away.
    const Json before = Json::parse(simulator->userJson("2"));
    for (const Json &card : before["cards"])
        cards.push_back({{"id", card["id"]}});
    const std::size_t own = cards.size();
    cards.push_back({{"id", id}});
    ASSERT_EQ(client->put("/api/users/2", Json{{"User", {{"cards", cards}}}}.dump())->status, 200);
    const Json user = Json::parse(simulator->userJson("2"));
    ASSERT_EQ(user["cards"].size(), own + 1);
    // The request had nothing but ids, so the card number shows that the full row was looked up.
    EXPECT_EQ(user["cards"].back()["card_id"], "5550001");
    EXPECT_EQ(user["card_count"], std::to_string(own + 1));

    // User 3 may not take the card that user 2 holds, nor a card that does not exist, nor one
    // given by its number instead of its id. The explicit std::string gives the list elements one
    // type, which the loop needs.
    for (const std::string &refused : {R"({"User":{"cards":[{"id":")" + id + R"("}]}})",
                                       std::string(R"({"User":{"cards":[{"id":"99999"}]}})"),
                                       std::string(R"({"User":{"cards":[{"card_id":"5550001"}]}})")}) {
        EXPECT_EQ(client->put("/api/users/3", refused)->status, 400) << refused;
    }
    EXPECT_EQ(Json::parse(simulator->userJson("2"))["cards"].size(), own + 1)
        << "a refused change changes nothing";
}

TEST_F(UsersResourceTest, RequestsAreRecordedAsSentAndCannedAnswersWinBeforeTheSession)
{
    // The fixture's login has been recorded as well; without clearing, the count of one would be
    // wrong.
    simulator->clearRequests();
    client->put("/api/users/3", R"({"User":{"phone":"+34"}})");
    const std::vector<bs2sim::RecordedRequest> requests = simulator->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, "/api/users/3");
    // The recorded headers are looked up by lower-case names.
    EXPECT_EQ(requests[0].headers.at("bs-session-id"), client->sessionId());
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"User":{"phone":"+34"}})");

    // The answer is tied to the method and to the path with its query; status, body and headers
    // are returned as given.
    simulator->setAnswer("GET", "/api/users?limit=0&group_id=1", 400, R"({"odd":true})", {{"x-odd", "1"}});
    SimulatorClient anonymous(*simulator);
    // This client has no session, so getting the canned answer shows that it is chosen before the
    // session is checked.
    const httplib::Result canned = anonymous.get("/api/users?limit=0&group_id=1");
    EXPECT_EQ(canned->status, 400);
    EXPECT_EQ(canned->body, R"({"odd":true})");
    EXPECT_EQ(canned->get_header_value("x-odd"), "1");
    // The same parameters in another order miss the canned answer, and the ordinary session check
    // refuses the client.
    EXPECT_EQ(anonymous.get("/api/users?group_id=1&limit=0")->status, 401) << "matched on the exact query";
    simulator->setAnswer("POST", "/api/logout", 200, "");
    const httplib::Result empty = anonymous.post("/api/logout", "");
    // Tells an answer with an empty body from a request that got no answer.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->body, "");
    // From here on the real resources answer again, at the same address that was overridden above.
    simulator->clearAnswers();
    EXPECT_EQ(client->get("/api/users?limit=0&group_id=1")->status, 200);
    // Sent with a valid session, so the 404 is about the path and not the login.
    EXPECT_EQ(client->get("/api/no/such/resource")->status, 404);
}

} // namespace
