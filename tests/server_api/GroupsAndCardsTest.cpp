/*
 * Exercises the client's user group and card calls against a simulator that records each request
 * it receives. A test calls `api`, then compares the recorded paths and bodies with the expected
 * ones, and the filled records with the simulator's data. Where a test needs a malformed page or
 * an endless list, setAnswer replaces the simulator's reply for one method and path. The request
 * log is shared by all calls of a test, so tests that count requests clear it first.
 */
#include "SimulatorFixture.h"
#include "server_api/BS2_JSON.h"

#include <algorithm>

namespace {

class GroupsAndCardsTest : public LoggedInSimulatorTest
{
protected:
    // The paths asked for since the last clearRequests.
    std::vector<std::string> RequestPaths() const
    {
        std::vector<std::string> paths;
        for (const bs2sim::RecordedRequest &request : sim->requests())
            paths.push_back(request.path);
        return paths;
    }

    // Searches the list by id text and returns a pointer into it, or null when no group has that
    // id. The list keeps ownership, so the pointer must not outlive `groups`.
    const T2UserGroup *Group(const T2UserGroups &groups, const QString &id)
    {
        for (const auto &group : groups.userGroup)
            if (group->Id() == id)
                return group.get();
        return nullptr;
    }
};

TEST_F(GroupsAndCardsTest, GroupTreeKnowsEveryParentAndTheRootIsItsOwn)
{
    TResponse response;
    T2UserGroups groups;
    api.BS2_getUserGroups(response, groups);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().method, "GET");
    EXPECT_EQ(LastRequest().path, "/api/user_groups");
    ASSERT_GE(groups.userGroup.size(), 12u);

    const T2UserGroup *root = Group(groups, "1");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Depth(), 0);
    // The root names itself as parent, so code that climbs by ParentId has to stop at depth 0; it
    // would never meet an empty parent id.
    EXPECT_EQ(root->ParentId(), "1");
    EXPECT_EQ(root->ParentName(), "");
    const T2UserGroup *deepest = Group(groups, "12");
    ASSERT_TRUE(deepest);
    // The chain is All Users at 0, Oficines at 1, Barcelona at 2, Planta 3 at 3, which puts group
    // 12 at 4.
    EXPECT_EQ(deepest->Depth(), 4);
    EXPECT_EQ(deepest->ParentId(), "10");
    EXPECT_EQ(deepest->ParentName(), "Planta 3");
    EXPECT_EQ(groups.FindId("Planta 3"), "10");
    EXPECT_EQ(groups.FindId("planta 3"), "") << "names match exactly";

    // The second listing goes to the v2 search with an empty filter, and must give as many groups
    // as the first one although the form of its rows differs.
    TUserGroups v2Groups;
    api.getUserGroups(response, v2Groups);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().path, "/api/v2/user_groups/search");
    EXPECT_EQ(LastRequest().body, "{}");
    ASSERT_EQ(v2Groups.userGroup.size(), groups.userGroup.size());
    EXPECT_EQ(v2Groups.FindId("Sala de servidors"), "12") << "ids sent as JSON numbers read as text";
}

// getUserGroupDepth asks for one group per request and follows the parent id until the wanted
// depth is reached. A successful walk therefore costs the group's own depth minus the wanted depth
// plus one: from group 12 at depth 4 up to depth 0 that is 5 searches.
TEST_F(GroupsAndCardsTest, DepthWalkSearchesOnceAStepUpToTheWantedDepth)
{
    struct Case
    {
        // `searches` is the expected number of requests. An `id` of -1 with an empty name stands
        // for outputs left as the caller set them.
        int from, depth;
        bool found;
        int searches, id;
        const char *name;
    };
    // Group 10 lies at depth 3. Asking for 3 is answered by the group itself, and asking for 4
    // gives up after one search, because a walk only goes up.
    const Case cases[] = {
        {10, 1, true, 3, 2, "Oficines"}, // Planta 3, Barcelona, Oficines
        {10, 3, true, 1, 10, "Planta 3"}, {10, 4, false, 1, -1, ""},
        {12, 0, true, 5, 1, "All Users"}, {99, 1, false, 1, -1, ""}, // no such group: no row
    };
    for (const Case &c : cases) {
        // Joins both inputs into one number that tells the cases apart, such as 101 for group 10
        // and depth 1, or 120 for group 12 and depth 0.
        SCOPED_TRACE(c.from * 10 + c.depth);
        sim->clearRequests();
        int id = -1;
        QString name;
        EXPECT_EQ(api.getUserGroupDepth(c.from, c.depth, id, name), c.found);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        const std::vector<bs2sim::RecordedRequest> requests = sim->requests();
        // Must be an assertion that stops the test, since the next line reads the first request.
        ASSERT_EQ(int(requests.size()), c.searches);
        EXPECT_EQ(requests[0].body, R"({"user_group_id_list":[")" + std::to_string(c.from) + R"("]})");
    }
}

// A row the walk cannot climb from is an ordinary "not found": the call returns false and does not
// throw. Numbers must be JSON numbers here, so a depth or parent id sent as text ends the walk as
// surely as a missing parent or an empty list.
TEST_F(GroupsAndCardsTest, DepthWalkEndsWithoutANumericDepthOrParent)
{
    const char *const rows[] = {
        R"([{"id":"10","name":"a","depth":"3","parent_id":{"id":"3","name":"b"}}])", // the older form's text
        R"([{"id":10,"name":"a","depth":3}])",                                       // no parent
        R"([{"id":10,"name":"a","depth":3,"parent_id":{"id":"3","name":"b"}}])",     // a parent id as text
        R"([])",
    };
    for (const char *row : rows) {
        SCOPED_TRACE(row);
        sim->setAnswer("POST", "/api/v2/user_groups/search", 200,
                       std::string(R"({"UserGroupCollection":{"rows":)") + row +
                           R"(},"Response":{"code":"0"}})");
        sim->clearRequests();
        int id = -1;
        // A non-empty start value distinguishes a name left alone from one that was cleared.
        QString name = "unchanged";
        EXPECT_FALSE(api.getUserGroupDepth(10, 1, id, name));
        EXPECT_EQ(id, -1);
        EXPECT_EQ(name, "unchanged");
        // Depth 1 lies above the row's depth 3, so a usable parent would have caused a second
        // search. A single request shows that the walk stopped at this row.
        EXPECT_EQ(sim->requests().size(), 1u);
    }
}

// The parent id arrives as text but is sent as a JSON number, and the quotes in the name have to
// be escaped in the body.
TEST_F(GroupsAndCardsTest, NewGroupGoesBelowItsParentWithANumericParentId)
{
    TResponse response;
    api.addUserGroups(response, QString::fromUtf8("Planta \"4\""), "10");
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().path, "/api/user_groups");
    EXPECT_EQ(LastRequest().body, R"({"UserGroup":{"parent_id":{"id":10},"name":"Planta \"4\""}})");

    T2UserGroups groups;
    api.BS2_getUserGroups(response, groups);
    const QString id = groups.FindId(QString::fromUtf8("Planta \"4\""));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(Group(groups, id)->ParentId(), "10");
    // The parent, group 10, is at depth 3, so its new child is at 4.
    EXPECT_EQ(Group(groups, id)->Depth(), 4);

    // Emptied so that the check below sees only what the failing call sent. The id is converted
    // before sending, so a bad one costs no request.
    sim->clearRequests();
    EXPECT_TRUE(FailureOf([&] { api.addUserGroups(response, "x", "ten"); }).contains("\"ten\""));
    EXPECT_TRUE(sim->requests().empty()) << "nothing is sent with a parent id that is no number";
}

TEST_F(GroupsAndCardsTest, CardOfAUserIsFoundWithItsOwner)
{
    TResponse response;
    TUsers users;
    api.getUsersList(response, users, 1);
    // Takes the first user who has a card, so the test depends on no particular card number.
    const auto owner = std::find_if(users.user.begin(), users.user.end(),
                                    [](const auto &user) { return !user->Cards.empty(); });
    ASSERT_NE(owner, users.user.end());
    // Refers into `users`, which has to stay alive for the comparisons below.
    const TCard &known = *(*owner)->Cards.front();

    sim->clearRequests();
    TCard card;
    const std::optional<simdjson::dom::object> row = api.getCard(response, card, known.CardId());
    EXPECT_TRUE(response.ok);
    // The optional is dereferenced next. The object in it is a view into a parsed simdjson
    // document, so it has to be read before the same parser parses again.
    ASSERT_TRUE(row);
    EXPECT_EQ(TJSONPath::Text(*TJSONPath::Find(*row, "card_id"), "card_id"), known.CardId());
    EXPECT_EQ(card.Id(), known.Id());
    EXPECT_EQ(card.DisplayCardId(), known.CardId());
    EXPECT_TRUE(card.IsAssigned());
    EXPECT_EQ(card.UserId(), (*owner)->UserId());
    EXPECT_EQ(card.UserName(), (*owner)->Name());
    // The match is on the first page, and no further page is asked for.
    EXPECT_EQ(RequestPaths(), std::vector<std::string>{"/api/cards?offset=0&limit=200"});
}

TEST_F(GroupsAndCardsTest, CardRegistrationSendsTheNumberTwiceAndAnswersTheNewId)
{
    TResponse response;
    // Starting from a stale text shows that a success overwrites the id.
    QString newId = "stale";
    const QString text = api.postCard(response, newId, 1, 1, "777000111", "0");
    EXPECT_EQ(LastRequest().path, "/api/cards");
    EXPECT_EQ(LastRequest().body,
              R"({"CardCollection":{"rows":[{"card_type":{"id":"1","type":"1"},"card_id":"777000111",)"
              R"("display_card_id":"777000111","idDel":false,"wiegand_format_id":{"id":"0"}}]}})");
    EXPECT_TRUE(response.ok);
    EXPECT_FALSE(newId.isEmpty());
    EXPECT_TRUE(text.contains("\"CardCollection\""));
    TCard card;
    api.getCard(response, card, "777000111");
    EXPECT_EQ(card.Id(), newId);

    // The conflict is raised as an exception, yet the id is emptied as well, so a caller who
    // catches it does not go on with the id of the earlier card.
    EXPECT_EQ(FailureOf([&] { api.postCard(response, newId, 1, 1, "777000111", "0"); }),
              "HTTPProtocolError:409")
        << "a number is registered once";
    EXPECT_TRUE(newId.isEmpty());

    // Status 200 and code 0 are not enough for a registration: with no row there is no new id, so
    // postCard turns `ok` to false without throwing.
    sim->setAnswer("POST", "/api/cards", 200,
                   R"({"CardCollection":{"total":"0","rows":[]},"Response":{"code":"0"}})");
    newId = "stale";
    api.postCard(response, newId, 0, 0, "1", "0");
    EXPECT_FALSE(response.ok) << "success without a card";
    EXPECT_TRUE(newId.isEmpty());
}

// getCard moves the offset on by 200 while it is below the total, and stops early at a match. With
// 450 cards it asks at 0, 200 and 400; with 400 cards it stops after 200, since offset 400 would
// be past the end. An empty list still costs one request, because the total is known only from the
// first page.
TEST_F(GroupsAndCardsTest, CardSearchPagesBy200UpToTheTotal)
{
    struct Case
    {
        int cards;
        const char *number;
        bool found;
        std::vector<std::string> offsets;
    };
    // The spare cards are numbered from 9000000000000 upwards, so 9000000000449 is the last of 450
    // and lies on the third page.
    const Case cases[] = {
        {450, "9000000000449", true, {"0", "200", "400"}},
        {450, "404", false, {"0", "200", "400"}},
        {400, "404", false, {"0", "200"}},
        {400, "9000000000000", true, {"0"}},
        {0, "404", false, {"0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cards);
        bs2sim::Options options;
        options.users = 1; // the administrator, who has no card
        options.spareCards = c.cards;
        // Replaces the fixture's simulator with one that has the wanted number of cards. The new
        // port has to be stored before LogIn, and the log is cleared after it so that the login
        // does not count among the pages.
        sim = std::make_unique<bs2sim::Simulator>(options);
        port = sim->start();
        LogIn();
        sim->clearRequests();
        TResponse response;
        TCard card;
        const std::optional<simdjson::dom::object> row = api.getCard(response, card, c.number);
        EXPECT_EQ(response.ok, c.found);
        EXPECT_EQ(bool(row), c.found);
        // A failed search leaves the card empty; it does not keep the last card it looked at.
        EXPECT_EQ(card.CardId(), c.found ? QString(c.number) : QString());
        std::vector<std::string> expected;
        for (const std::string &offset : c.offsets)
            expected.push_back("/api/cards?offset=" + offset + "&limit=200");
        EXPECT_EQ(RequestPaths(), expected);
    }
}

// An empty list, a text and a null all count as a page without rows. The search then ends as not
// found, even though the total promises a million cards.
TEST_F(GroupsAndCardsTest, PageWithoutRowsEndsTheSearchWhateverTheTotal)
{
    for (const char *rows : {R"([])", R"("none")", R"(null)"}) {
        SCOPED_TRACE(rows);
        sim->setAnswer("GET", "/api/cards?offset=0&limit=200", 200,
                       std::string(R"({"CardCollection":{"total":"1000000","rows":)") + rows +
                           R"(},"Response":{"code":"0"}})");
        sim->clearRequests();
        TResponse response;
        TCard card;
        EXPECT_FALSE(api.getCard(response, card, "1"));
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(sim->requests().size(), 1u);
    }
}

// A server that ignores the offset and claims two thousand million cards would be paged for ever.
TEST_F(GroupsAndCardsTest, AServerThatAnswersTheSamePageAgainEndsTheSearch)
{
    // The numbers run from 50 to 5199, so none equals the "1" searched for and a match cannot end
    // the search.
    std::string rows;
    for (int i = 0; i < 200; ++i)
        rows += (i ? "," : "") + std::string(R"({"id":")") + std::to_string(i) + R"(","card_id":"5)" +
                std::to_string(i) + R"("})";
    const std::string page =
        R"({"CardCollection":{"total":"2000000000","rows":[)" + rows + R"(]},"Response":{"code":"0"}})";
    // Serves the same page at 21 offsets, so a client that failed to notice the repetition would
    // show up as extra requests.
    for (int offset = 0; offset <= 4000; offset += 200)
        sim->setAnswer("GET", "/api/cards?offset=" + std::to_string(offset) + "&limit=200", 200, page);
    sim->clearRequests();
    TResponse response;
    TCard card;
    const QString failure = FailureOf([&] { api.getCard(response, card, "1"); });
    EXPECT_TRUE(failure.contains("does not move on")) << failure.toStdString();
    // The second page is needed to see that it repeats the first, hence two requests.
    EXPECT_EQ(RequestPaths(),
              (std::vector<std::string>{"/api/cards?offset=0&limit=200", "/api/cards?offset=200&limit=200"}));
}

// One that answers a new card on every page, up to a total it invents, ends at a million cards.
TEST_F(GroupsAndCardsTest, ACardListWithoutEndStopsAtAMillionCards)
{
    // 5000 pages of 200 make the limit of 1000000. The offset moves by the page size, although
    // each page here holds one card.
    const int pages = 5000;
    // Serves one page more than the limit allows, at offset 1000000, so a client that went a page
    // too far would still get an answer and be counted. Each page has its own card number, which
    // keeps the check for repeated pages from ending the search first.
    for (int page = 0; page <= pages; ++page)
        sim->setAnswer("GET", "/api/cards?offset=" + std::to_string(page * 200) + "&limit=200", 200,
                       R"({"CardCollection":{"total":"2147483647","rows":[{"id":"1","card_id":"c)" +
                           std::to_string(page) + R"("}]},"Response":{"code":"0"}})");
    sim->clearRequests();
    TResponse response;
    TCard card;
    const QString failure = FailureOf([&] { api.getCard(response, card, "1"); });
    EXPECT_TRUE(failure.contains("more than 1000000 cards (it says 2147483647)")) << failure.toStdString();
    EXPECT_EQ(sim->requests().size(), size_t(pages));
}

// A refused page gives an object without members, whereas a card that is not found gives no
// object. Callers have to look at `response.ok`, since a returned object alone does not mean a
// card.
TEST_F(GroupsAndCardsTest, CardPageWithAFailureEnvelopeEndsWithAnEmptyObject)
{
    sim->setAnswer("GET", "/api/cards?offset=0&limit=200", 400,
                   R"({"Response":{"code":"20","message":"No"}})");
    TResponse response;
    TCard card;
    const std::optional<simdjson::dom::object> row = api.getCard(response, card, "1");
    EXPECT_FALSE(response.ok);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->size(), 0u);
}

// A bad member names itself, and the next request of the same client works.
TEST_F(GroupsAndCardsTest, BadMembersFailNamingThemAndTheClientGoesOn)
{
    struct Case
    {
        // `member` is a piece of text the failure message must contain, and `call` makes the
        // request that reads the prepared body.
        const char *name, *method, *path, *body, *member;
        std::function<void(TDM_BS2API &)> call;
    };
    const Case cases[] = {
        {"depth not a number", "GET", "/api/user_groups",
         R"({"UserGroupCollection":{"rows":[{"id":"1","name":"a"},{"id":"2","name":"b","depth":"x"}]}})",
         "\"depth\"",
         [](TDM_BS2API &api) {
             TResponse response;
             T2UserGroups groups;
             // Looks at the partly filled list before passing the exception on to FailureOf. Both
             // groups are in it, so the one with the bad depth is counted too.
             try {
                 api.BS2_getUserGroups(response, groups);
             } catch (...) {
                 EXPECT_EQ(groups.userGroup.size(), 2u) << "the groups before it stay";
                 throw;
             }
         }},
        {"parent without name", "GET", "/api/user_groups",
         R"({"UserGroupCollection":{"rows":[{"id":"3","depth":"2","parent_id":{"id":"2"}}]}})",
         "\"parent_id.name\"",
         [](TDM_BS2API &api) {
             TResponse response;
             T2UserGroups groups;
             api.BS2_getUserGroups(response, groups);
         }},
        {"rows not a list", "POST", "/api/v2/user_groups/search", R"({"UserGroupCollection":{"rows":{}}})",
         "\"UserGroupCollection.rows\"",
         [](TDM_BS2API &api) {
             TResponse response;
             TUserGroups groups;
             api.getUserGroups(response, groups);
         }},
        {"depth beyond 32 bits", "POST", "/api/v2/user_groups/search",
         R"({"UserGroupCollection":{"rows":[{"id":3,"depth":99999999999}]}})",
         R"("depth" as 99999999999, which is beyond)",
         [](TDM_BS2API &api) {
             // 99999999999 is above 2147483647, the largest 32-bit value, and has to be reported,
             // not cut down to some other depth.
             int id = 0;
             QString name;
             api.getUserGroupDepth(3, 1, id, name);
         }},
        {"no collection", "POST", "/api/v2/user_groups/search", R"({"Response":{"code":"0"}})",
         "\"UserGroupCollection.rows\"",
         [](TDM_BS2API &api) {
             int id = 0;
             QString name;
             api.getUserGroupDepth(3, 1, id, name);
         }},
        {"parent no higher than the group", "POST", "/api/v2/user_groups/search",
         R"({"UserGroupCollection":{"rows":[{"id":3,"depth":2,"parent_id":{"id":3}}]}})", "depth 2",
         [](TDM_BS2API &api) {
             // Group 3 at depth 2 names itself as parent, so each step would fetch the same row
             // again. The walk fails when a step does not bring it higher.
             int id = 0;
             QString name;
             api.getUserGroupDepth(3, 1, id, name);
         }},
        {"card total not a number", "GET", "/api/cards?offset=0&limit=200",
         R"({"CardCollection":{"total":"many","rows":[]}})", "\"CardCollection.total\"",
         [](TDM_BS2API &api) {
             TResponse response;
             TCard card;
             api.getCard(response, card, "1");
         }},
        {"card status not a number", "GET", "/api/cards?offset=0&limit=200",
         R"({"CardCollection":{"total":"1","rows":[{"id":"1","card_id":"1","status":"on"}]},"Response":{"code":"0"}})",
         "\"status\"",
         [](TDM_BS2API &api) {
             TResponse response;
             TCard card;
             api.getCard(response, card, "1");
         }},
        {"new card without id", "POST", "/api/cards",
         R"({"CardCollection":{"total":"1","rows":[{"card_id":"5"}]},"Response":{"code":"0"}})", "\"id\"",
         [](TDM_BS2API &api) {
             TResponse response;
             QString id;
             api.postCard(response, id, 0, 0, "5", "0");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim->setAnswer(c.method, c.path, 200, c.body);
        const QString message = FailureOf([&] { c.call(api); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.member))) << Text(message);
        // Several cases replace the answer of the very path asked for next, so the prepared
        // answers must go before the client is shown to work again.
        sim->clearAnswers();
        TResponse response;
        T2UserGroups groups;
        api.BS2_getUserGroups(response, groups);
        EXPECT_TRUE(response.ok);
        EXPECT_FALSE(groups.userGroup.empty());
    }
}

} // namespace
