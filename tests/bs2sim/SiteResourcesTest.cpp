// The simulator's groups, cards, devices, doors, event types, access log and T&A base, in the
// server's forms over real HTTP on loopback.
#include "SimulatorClient.h"

#include <gtest/gtest.h>

using Json = nlohmann::ordered_json;

namespace {

// GoogleTest builds the fixture anew for each test, so a test that renames a device or adds a
// group works on its own simulator and leaves the others' data alone.
class SiteResourcesTest : public ::testing::Test, protected LoggedInSite
{
protected:
    SiteResourcesTest() : LoggedInSite(30) {}

    // Returns the whole parsed answer, not just the rows. A limit of 0 asks for every match, as
    // the unfiltered search below relies on.
    Json search(const Json &conditions, int limit = 0, bool descending = false)
    {
        // The extra pair of braces around the order makes it an array holding one object. The
        // callers' conditions are written the same way.
        const Json query = {{"Query",
                             {{"limit", limit},
                              {"conditions", conditions},
                              {"orders", {{{"column", "datetime"}, {"descending", descending}}}}}}};
        return SimulatorClient::json(client->post("/api/events/search", query.dump()));
    }
};

TEST_F(SiteResourcesTest, GroupsGrowBelowAKnownParentOnly)
{
    const Json added = SimulatorClient::json(
        client->post("/api/user_groups", R"({"UserGroup":{"parent_id":{"id":12},"name":"Rack A"}})"));
    EXPECT_EQ(added["Response"]["code"], "0");
    // The conversion to std::string throws unless the id is a JSON string, so this line also
    // checks the form of the new id.
    const std::string id = added["UserGroup"]["id"];
    const Json found = SimulatorClient::json(
        client->post("/api/v2/user_groups/search", R"({"user_group_id_list":[")" + id + R"("]})"));
    // Unlike the answer to the creation, the v2 search gives numbers: depth and parent id are
    // compared with integers.
    const Json &row = found["UserGroupCollection"]["rows"][0];
    EXPECT_EQ(row["depth"], 5);
    EXPECT_EQ(row["parent_id"]["id"], 12);
    EXPECT_EQ(row["name"], "Rack A");

    // Each of the two requests has a single fault, first an unknown parent with a good name, then
    // a known parent with an empty name.
    EXPECT_EQ(
        client->post("/api/user_groups", R"({"UserGroup":{"parent_id":{"id":999},"name":"x"}})")->status,
        400);
    EXPECT_EQ(client->post("/api/user_groups", R"({"UserGroup":{"parent_id":{"id":1},"name":""}})")->status,
              400);
}

// Needs its own options for the spare cards, so it does without the fixture.
TEST(SiteCards, SpareCardsAreUnassignedAndPagedAfterTheUsersCards)
{
    bs2sim::Options options;
    options.users = 1;
    options.spareCards = 450;
    bs2sim::Simulator simulator(options);
    simulator.start();
    SimulatorClient client(simulator);
    client.login();
    const Json page = SimulatorClient::json(client.get("/api/cards?offset=400&limit=200"))["CardCollection"];
    // The total counts the cards before paging. Of 450 cards, offset 400 leaves 50, fewer than the
    // limit of 200, and row 49 of the page is card 449 counted from 0.
    EXPECT_EQ(page["total"], "450");
    ASSERT_EQ(page["rows"].size(), 50u);
    EXPECT_EQ(page["rows"][49]["card_id"], "9000000000449");
    EXPECT_EQ(page["rows"][49]["is_assigned"], "false");
    EXPECT_FALSE(page["rows"][49].contains("user_id"));
}

TEST_F(SiteResourcesTest, DevicesSpeakStringsAndChange)
{
    const Json devices = SimulatorClient::json(client->get("/api/devices"))["DeviceCollection"];
    EXPECT_EQ(devices["total"], "5");
    const Json &first = devices["rows"][0];
    EXPECT_EQ(first["status"], "1");
    EXPECT_EQ(first["tna"]["tna_keys"].size(), 4u);
    EXPECT_EQ(first["tna"]["tna_keys"][2]["enabled"], "false");
    EXPECT_FALSE(devices["rows"][4].contains("version"));

    EXPECT_EQ(client->put("/api/devices/541531002", R"({"Device":{"name":"Moll 2"}})")->status, 200);
    // The new name must also show in the configuration, which is read from another path than the
    // one changed.
    const Json config = SimulatorClient::json(client->get("/api/devices/541531002/config"));
    EXPECT_EQ(config["Device"]["name"], "Moll 2");
    EXPECT_EQ(client->get("/api/devices/1/config")->status, 404);
    // The members have to stand inside "Device"; a bare name is refused.
    EXPECT_EQ(client->put("/api/devices/541531002", R"({"name":"x"})")->status, 400);
}

TEST_F(SiteResourcesTest, DoorsAreV2AndOpenOnlyWhenKnown)
{
    // The v2 answer has real numbers for totals and ids, where the device list above has strings.
    const Json doors = SimulatorClient::json(client->post("/api/v2/doors/search", "{}"))["DoorCollection"];
    EXPECT_EQ(doors["total"], 3);
    EXPECT_EQ(doors["rows"][0]["id"], 1);
    // With three doors, id 3 is the last known one and 4 the first unknown. An empty row list is a
    // bad request, not an unknown door.
    EXPECT_EQ(client->post("/api/doors/open", R"({"DoorCollection":{"total":1,"rows":[{"id":3}]}})")->status,
              200);
    EXPECT_EQ(client->post("/api/doors/open", R"({"DoorCollection":{"total":1,"rows":[{"id":4}]}})")->status,
              404);
    EXPECT_EQ(client->post("/api/doors/open", R"({"DoorCollection":{"rows":[]}})")->status, 400);
}

TEST_F(SiteResourcesTest, EventSearchAppliesEachOperator)
{
    const Json all = search(Json::array())["EventCollection"]["rows"];
    ASSERT_EQ(all.size(), 240u);
    EXPECT_EQ(all[0]["datetime"], "2024-03-01T06:00:00.00Z");
    EXPECT_EQ(all[0]["timezone"]["hour"], "2");

    // The first event lies exactly on the given time, so a strict comparison drops one of the 240
    // rows.
    const Json after =
        search({{{"column", "datetime"}, {"operator", 5}, {"values", {"2024-03-01T06:00:00Z"}}}});
    EXPECT_EQ(after["EventCollection"]["rows"].size(), 239u) << "later than, not at";
    // The first bound is 06:00 UTC written with an offset of two hours. If the offset were
    // ignored, the range would start at 08:00, after its end at 06:14, and hold nothing.
    const Json between = search({{{"column", "datetime"},
                                  {"operator", 3},
                                  {"values", {"2024-03-01T08:00:00+02:00", "2024-03-01T06:14:00Z"}}}});
    EXPECT_EQ(between["EventCollection"]["rows"].size(), 3u) << "both ends included";
    const Json device = search({{{"column", "device_id"}, {"operator", 0}, {"values", {"541531005"}}}}, 2,
                               true)["EventCollection"];
    ASSERT_EQ(device["rows"].size(), 2u);
    EXPECT_EQ(device["rows"][0]["device_id"]["name"], "BioStation A2 [OLD]");
    // Timestamps of one fixed format sort as text in the order of time, so comparing the strings
    // is enough.
    EXPECT_GT(device["rows"][0]["datetime"].get<std::string>(),
              device["rows"][1]["datetime"].get<std::string>());
    // Operator 2 takes a list and matches a row that has one of its values. The codes go out as
    // numbers and come back as strings.
    const Json types = search({{{"column", "event_type_id"}, {"operator", 2}, {"values", {6400, 20736}}}});
    for (const Json &row : types["EventCollection"]["rows"])
        EXPECT_TRUE(row["event_type_id"]["code"] == "6400" || row["event_type_id"]["code"] == "20736");
    // The loop above would also pass without rows, so their presence is checked separately.
    EXPECT_FALSE(types["EventCollection"]["rows"].empty());

    EXPECT_EQ(client
                  ->post("/api/events/search",
                         R"({"Query":{"conditions":[{"column":"hint","operator":9,"values":[]}]}})")
                  ->status,
              400);
    EXPECT_EQ(client->post("/api/events/search", R"({"limit":1})")->status, 400);

    const Json exported =
        SimulatorClient::json(client->post("/api/events/export", R"({"Query":{"limit":5}})"));
    EXPECT_EQ(exported["File"]["uri"], "download/events_1.csv");
}

TEST_F(SiteResourcesTest, EventTypesAndTheTnaBase)
{
    const Json types = SimulatorClient::json(client->get("/api/event_types"))["EventTypeCollection"];
    ASSERT_EQ(types["rows"].size(), 6u);
    EXPECT_EQ(types["rows"][0]["code"], "4096");
    EXPECT_EQ(types["rows"][0]["alterable"], "true");

    // This client has no session: the T&A base answers without a login and echoes the path after
    // "/tna/" and the parsed body.
    SimulatorClient anonymous(*simulator);
    const Json tna = SimulatorClient::json(anonymous.post("/tna/report", R"({"a":1})"));
    EXPECT_EQ(tna["Request"]["path"], "report");
    EXPECT_EQ(tna["Request"]["body"]["a"], 1);
}

} // namespace
