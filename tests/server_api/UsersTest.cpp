/*
 * Checks the user calls against the simulator: the exact request each sends, what it loads into
 * the caller's records and what it raises when the answer is bad. Tests of sending compare the
 * recorded path and body, and tests of reading often plant an answer under the full path with its
 * query, since a canned answer is matched on both. The list calls add to the list they are given
 * and keep the rows loaded before a failure, so sizes build up across calls. The storing calls
 * also clean the record itself, which later checks and calls then see.
 */
#include "SimulatorFixture.h"
#include "server_api/BS2_JSON.h"

#include <QNetworkAccessManager>
#include <QTimer>

namespace {

// Parts the address, the body and the reason in the messages that carry more than one of them.
const QString CRLF = QStringLiteral("\r\n");

// Keeps the default options, so group 1 lists 300 users, and the login's own request is already
// recorded; tests look only at the last one.
class UsersTest : public SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        LogIn();
    }
};

TEST_F(UsersTest, ListByGroupLoadsEveryUserWithoutPhotos)
{
    TResponse response;
    TUsers users;
    const simdjson::dom::object answer = api.getUsersList(response, users, 1);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().path, "/api/users?limit=0&group_id=1");
    const int total = TJSONPath::Int32(*TJSONPath::Find(answer, "UserCollection.total"), "total");
    EXPECT_EQ(total, 300);
    // Asserted, not just expected, because the checks below index into the list.
    ASSERT_EQ(int(users.user.size()), total);

    // Find gives an index, and a negative one when no user has the id, so it is checked before it
    // is used.
    const int admin = users.Find("1");
    ASSERT_GE(admin, 0);
    EXPECT_EQ(users.user[admin]->UserGroup->Id(), "1");
    const int longName = users.Find("5");
    ASSERT_GE(longName, 0);
    EXPECT_EQ(users.user[longName]->Name().size(), 48);
    EXPECT_GE(users.Find("ext 7"), 0);
    int withPhoto = 0;
    for (const auto &user : users.user) {
        EXPECT_TRUE(user->Photo().isEmpty());
        // Adds one for each user flagged as having a photo. The list carries the flag but not the
        // picture, so Photo() stays empty even for these users.
        withPhoto += user->PhotoExist() == "true";
        EXPECT_FALSE(user->UserGroup->Name().isEmpty());
    }
    EXPECT_GT(withPhoto, 0);
}

TEST_F(UsersTest, ListsAppendToUsersAlreadyThere)
{
    TResponse response;
    TUsers users;
    api.getUsersParamsList(response, users, "limit=3&group_id=1");
    // The first call loads rows 0, 1 and 2, and this one adds rows 1 and 2 at indexes 3 and 4.
    // Index 3 therefore holds the same user as index 1.
    api.getUsersParamsList(response, users, "limit=2&offset=1&group_id=1");
    ASSERT_EQ(users.user.size(), 5u);
    EXPECT_EQ(users.user[3]->UserId(), users.user[1]->UserId());
    EXPECT_EQ(LastRequest().path, "/api/users?limit=2&offset=1&group_id=1");
}

TEST_F(UsersTest, SearchSendsItsBodyInOrder)
{
    TResponse response;
    TUsers users;
    // A text as third argument selects the search, which posts a JSON body, where a number lists a
    // group. The quote in the text has to be escaped, or it would end the string early.
    api.getUsersList(response, users, QString::fromUtf8("Pu\"ig"));
    EXPECT_EQ(LastRequest().path, "/api/v2/users/search");
    EXPECT_EQ(LastRequest().body,
              R"({"limit":0,"search_text":"Pu\"ig","user_group_id":"1","order_by":"name:false"})");
    EXPECT_TRUE(response.ok);
    // No user matches, which is a success with nothing added.
    EXPECT_TRUE(users.user.empty());

    api.getUsersList(response, users, "Puig");
    ASSERT_FALSE(users.user.empty());
    for (const auto &user : users.user)
        EXPECT_FALSE(user->UserId().isEmpty());
}

TEST_F(UsersTest, OrderByAndUserIdsArePercentEncoded)
{
    TResponse response;
    // Left as it is, the ampersand would end the value and start another parameter; encoded it is
    // %26, and the colon %3A.
    api.getUsers(response, 1, "name:true&x");
    EXPECT_EQ(LastRequest().path, "/api/users?limit=0&group_id=1&order_by=name%3Atrue%26x");

    TUser user;
    // The id is part of the path here and a query value in the delete below; the space becomes %20
    // in both.
    api.getUser(response, user, "ext 7");
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().path, "/api/users/ext%207");
    EXPECT_EQ(user.UserId(), "ext 7");

    api.delUser(response, "ext 7");
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().method, "DELETE");
    EXPECT_EQ(LastRequest().path, "/api/users?id=ext%207");
    // The simulator gives an empty text for a user it no longer has.
    EXPECT_EQ(sim->userJson("ext 7"), "");
}

TEST_F(UsersTest, ListAnswersWithoutRowsOrWithAFailureEnvelope)
{
    struct Case
    {
        const char *name;
        int status;
        const char *body;
        bool ok;
    };
    // The second answer has a row next to its failure code. The row must not be loaded, and the
    // failure is told through response.ok, not by an exception.
    const Case cases[] = {
        {"total 0, no rows", 200, R"({"UserCollection":{"total":"0"},"Response":{"code":"0"}})", true},
        {"failure envelope", 400, R"({"Response":{"code":"20","message":"No such group"},
                                     "UserCollection":{"total":"1","rows":[{"user_id":"x"}]}})",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim->setAnswer("GET", "/api/users?limit=0&group_id=77", c.status, c.body);
        TResponse response;
        TUsers users;
        // A user already in the list shows that neither answer adds to it or empties it: its size
        // stays 1.
        users.user.push_back(std::make_unique<TUser>());
        const simdjson::dom::object answer = api.getUsersList(response, users, 77);
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(users.user.size(), 1u);
        if (!c.ok) {
            EXPECT_EQ(answer.size(), 0u) << "an empty object";
        }
    }
}

TEST_F(UsersTest, BadRowEndsTheListKeepingWhatWasLoaded)
{
    // Row a is good, row b has a word where a number belongs, and row c must never be reached.
    sim->setAnswer("GET", "/api/users?limit=0&group_id=9", 200,
                   R"({"UserCollection":{"total":"3","rows":[{"user_id":"a","name":"A"},
                       {"user_id":"b","card_count":"two","name":"B"},{"user_id":"c"}]},"Response":{"code":"0"}})");
    TResponse response;
    TUsers users;
    const QString message = FailureOf([&] { api.getUsersList(response, users, 9); });
    EXPECT_TRUE(message.startsWith("1The server sent \"card_count\"")) << Text(message);
    // The record is put in the list before its members are read, so the failing row is there as
    // well. It has its id, which was read before the bad member, but no name, which comes after it
    // in the row.
    ASSERT_EQ(users.user.size(), 2u);
    EXPECT_EQ(users.user[0]->Name(), "A");
    EXPECT_EQ(users.user[1]->UserId(), "b");
    EXPECT_TRUE(users.user[1]->Name().isEmpty());

    // Here the collection is present but has no total, which is a failure, whereas a total of "0"
    // without rows is an empty list.
    sim->setAnswer("GET", "/api/users?limit=0&group_id=9", 200,
                   R"({"UserCollection":{},"Response":{"code":"0"}})");
    EXPECT_TRUE(FailureOf([&] {
                    api.getUsersList(response, users, 9);
                }).startsWith("1The server's answer has no \"UserCollection.total\""));
    // The client stays usable.
    api.getUsersList(response, users, 1);
    // The two records kept from the failed list and the 300 of group 1.
    EXPECT_EQ(users.user.size(), 302u);
}

// An answer listing `count` small users.
std::string ManyUsersAnswer(int count)
{
    std::string rows;
    // Ids run from 0 to count - 1, and every row but the first is preceded by a comma. All rows
    // belong to group 1.
    for (int i = 0; i < count; ++i)
        rows += (i ? "," : "") + std::string(R"({"user_id":")") + std::to_string(i) + R"(","name":"User )" +
                std::to_string(i) + R"(","user_group_id":{"id":"1","name":"All Users"}})";
    return R"({"UserCollection":{"total":")" + std::to_string(count) + R"(","rows":[)" + rows +
           R"(]},"Response":{"code":"0"}})";
}

// Reading a long list happens beside the caller's thread, whose event loop keeps turning (the window
// paints), and a Cancel in that time ends the load.
TEST_F(UsersTest, ReadingALongListLeavesTheCallersEventLoopTurningAndCancelEndsIt)
{
    const int count = 30000;
    sim->setAnswer("GET", "/api/users?limit=0&group_id=9", 200, ManyUsersAnswer(count));
    // The client is given a manager of the test's own, so that the test can see when the answer
    // has arrived and tell the transfer from the reading.
    QNetworkAccessManager manager;
    api.SetNetworkAccessManager(&manager);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "read whole");
        bool answered = false; // the whole answer has arrived
        QObject::connect(&manager, &QNetworkAccessManager::finished, [&] { answered = true; });
        int turnsAfterAnswer = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            // Turns during the transfer are left out. A cancel at that time would end the request
            // and raise a different message from the one expected for the reading.
            if (!answered)
                return;
            ++turnsAfterAnswer;
            if (cancel)
                api.CancelRequest();
        });
        turn.start();
        TResponse response;
        TUsers users;
        if (cancel) {
            EXPECT_EQ(FailureOf([&] { api.getUsersList(response, users, 9); }),
                      "1The reading of the server's answer was cancelled before it had finished.");
        } else {
            api.getUsersList(response, users, 9);
            EXPECT_EQ(int(users.user.size()), count);
            // A list read on this thread would block the loop, so hardly any turns could be
            // counted between the arrival and the return.
            EXPECT_GE(turnsAfterAnswer, 5) << "the list was read on the caller's thread";
        }
        // Holds for both rounds: the cancel comes from the timer, so at least one turn is needed
        // for it to happen.
        EXPECT_GE(turnsAfterAnswer, 1);
        // The handler refers to a variable of this round, so it is cut off before that variable
        // goes out of scope and the next round connects its own.
        manager.disconnect();
    }
    // The client stays usable.
    TResponse response;
    // A fresh list, so exactly the 300 users of group 1 are expected.
    TUsers users;
    api.getUsersList(response, users, 1);
    EXPECT_EQ(users.user.size(), 300u);
}

// A long list is read in pieces of rows: whatever its rows hold, it reads as the whole document
// does, and a row that fails ends the list as there.
TEST_F(UsersTest, ALongListReadsAsAWholeWhateverItsRowsHold)
{
    // Several pieces' worth of rows, each with cards (a nested array of objects) and a name holding
    // what a row's start looks like.
    const auto row = [](int i, const std::string &extra) {
        // The name decodes to N },{"user_id":"7" for row 7: a cut made by searching for the start
        // of a row, without minding strings, would fall inside it. The 600 characters of photo
        // bring 6000 rows to more than 3.6 million bytes.
        return R"({"user_id":")" + std::to_string(i) + R"(","name":"N },{\"user_id\":\")" +
               std::to_string(i) + R"(\"","cards":[{"id":"1"},{"id":"2"}],"photo":")" +
               std::string(600, 'p') + R"(")" + extra + "}";
    };
    // A member the list does not read, whose objects begin as rows do: a cut there fails, so that
    // list is read as a whole document.
    const std::string rowLike = R"(,"links":[{"id":"0"},{"user_id":"0"}])";
    const int count = 6000;
    struct
    {
        const char *name;
        std::string separator; // between rows
        std::string extra;     // in every row
        int badRow;            // -1: none
        bool inPieces;         // the answer comes back without its rows, which went to the records alone
    } cases[] = {{"compact", ",", "", -1, true},
                 {"spaced", " ,\n  ", "", -1, true},
                 {"row-like objects inside rows", ",", rowLike, -1, false},
                 {"bad row in a late piece", ",", "", 5000, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string rows;
        // The bad member is added after the row's other members, and only to row 5000.
        for (int i = 0; i < count; ++i)
            rows +=
                (i ? c.separator : "") + row(i, c.extra + (i == c.badRow ? R"(,"card_count":"two")" : ""));
        // The message holds brackets of its own and comes after the rows, so it shows that the
        // remainder of the document is read correctly once the rows have been taken out.
        sim->setAnswer("GET", "/api/users?limit=0&group_id=9", 200,
                       R"({"UserCollection":{"total":")" + std::to_string(count) + R"(","rows":[)" + rows +
                           R"(]},"Response":{"code":"0","message":"[done]"}})");
        TResponse response;
        TUsers users;
        if (c.badRow >= 0) {
            EXPECT_TRUE(FailureOf([&] {
                            api.getUsersList(response, users, 9);
                        }).startsWith("1The server sent \"card_count\""));
            // Rows 0 to 4999 and the failing one itself, so 5001 records, as many as a reading of
            // the whole document would leave.
            EXPECT_EQ(int(users.user.size()), c.badRow + 1);
            // The call raised, so there is no answer to look into.
            continue;
        }
        const simdjson::dom::object answer = api.getUsersList(response, users, 9);
        EXPECT_TRUE(response.ok);
        EXPECT_EQ(TJSONPath::Text(*TJSONPath::Find(answer, "Response.message"), "message"), "[done]");
        // Tells which way the list was read: in pieces the returned answer has an empty array of
        // rows, as a whole document it has all 6000.
        EXPECT_EQ(TJSONPath::Array(*TJSONPath::Find(answer, "UserCollection.rows"), "rows").size(),
                  c.inPieces ? 0u : size_t(count));
        ASSERT_EQ(int(users.user.size()), count);
        // The first two rows, one near the middle and the last: a piece lost, doubled or put in
        // the wrong order would shift the later ones.
        for (int i : {0, 1, 2999, count - 1}) {
            EXPECT_EQ(users.user[size_t(i)]->UserId(), QString::number(i));
            EXPECT_EQ(users.user[size_t(i)]->Name(), QStringLiteral("N },{\"user_id\":\"%1\"").arg(i));
        }
    }
}

TEST_F(UsersTest, HugeBadValueEndsTheListWithAShortMessage)
{
    // One bad date or flag of a million characters among good rows.
    const std::string huge(1000000, 'x');
    for (const char *member : {"start_datetime", "expired"}) {
        SCOPED_TRACE(member);
        // The bad value stands in the second row, after a good one, so two records are left as in
        // the other failing lists.
        sim->setAnswer("GET", "/api/users?limit=0&group_id=9", 200,
                       R"({"UserCollection":{"total":"2","rows":[{"user_id":"a"},{"user_id":"b",")" +
                           std::string(member) + R"(":")" + huge + R"("}]},"Response":{"code":"0"}})");
        TResponse response;
        TUsers users;
        const QString message = FailureOf([&] { api.getUsersList(response, users, 9); });
        // The message quotes the first 60 characters of the value, then an ellipsis and the full
        // length, so the reader still learns how large it was.
        EXPECT_TRUE(message.startsWith(QStringLiteral("1The server sent \"") + member + "\" as \"" +
                                       QString(60, QLatin1Char('x')) +
                                       "\u2026 (1000000 characters)\", which is "))
            << Text(message.left(300));
        // The text is meant for people, and the million characters must not get into it.
        EXPECT_LT(message.size(), 200);
        EXPECT_EQ(users.user.size(), 2u);
    }
}

TEST_F(UsersTest, ParameterListFailureCarriesAddressAndAnswer)
{
    const char *bad =
        R"({"UserCollection":{"total":"1","rows":[{"face_count":"?"}]},"Response":{"code":"0"}})";
    sim->setAnswer("GET", "/api/users?mine=1", 200, bad);
    TResponse response;
    TUsers users;
    const QString address = ApiAddress() + "users?mine=1";
    const QString message = FailureOf([&] { api.getUsersParamsList(response, users, "mine=1"); });
    // This call reports three parts: the address, the server's answer as it came and the reason.
    // getUsersList reports only the reason, after its "1".
    const QStringList parts = message.split(CRLF);
    ASSERT_EQ(parts.size(), 3) << Text(message);
    EXPECT_EQ(parts[0], address);
    EXPECT_EQ(parts[1],
              R"({"UserCollection":{"total":"1","rows":[{"face_count":"?"}]},"Response":{"code":"0"}})");
    EXPECT_TRUE(parts[2].contains("face_count"));

    sim->addFault({bs2sim::FaultKind::Status, 503, "users?mine", 1});
    // With an error status there is no answer to show. Its part stays empty but keeps its place,
    // which gives two line breaks in a row.
    EXPECT_EQ(FailureOf([&] { api.getUsersParamsList(response, users, "mine=1"); }),
              address + CRLF + CRLF + "HTTPProtocolError:503");

    // An answer without a collection adds nothing and succeeds.
    sim->setAnswer("GET", "/api/users?mine=1", 200, R"({"Response":{"code":"0"}})");
    // Starts from an empty list, so anything this answer added would show.
    TUsers none;
    api.getUsersParamsList(response, none, "mine=1");
    EXPECT_TRUE(response.ok);
    EXPECT_TRUE(none.user.empty());
}

TEST_F(UsersTest, OneUserComesWithPhotoAndAsText)
{
    TResponse response;
    TUsers users;
    api.getUsersList(response, users, 1);
    // Which users have a photo is up to the simulator, so one is looked up by its flag and not by
    // a fixed id.
    const auto photographed = std::find_if(users.user.begin(), users.user.end(),
                                           [](const auto &user) { return user->PhotoExist() == "true"; });
    ASSERT_NE(photographed, users.user.end());
    const QString id = (*photographed)->UserId();

    TUser user;
    api.getUser(response, user, id);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(user.UserId(), id);
    EXPECT_EQ(user.Name(), (*photographed)->Name());
    // The photo that the list leaves out comes with the single user; the other members agree with
    // the list.
    EXPECT_FALSE(user.Photo().isEmpty());
    EXPECT_EQ(user.CampsAfegits.size(), (*photographed)->CampsAfegits.size());

    // Given the id alone, the call returns the user's JSON as text, starting at the user object
    // itself and without the envelope around it.
    const QString text = api.getUser(id);
    EXPECT_TRUE(text.startsWith("{\"user_id\":\"" + id + "\"")) << Text(text.left(60));

    sim->setAnswer("GET", "/api/users/404", 404, R"({"Response":{"code":"404"}})");
    EXPECT_EQ(FailureOf([&] { api.getUser("404"); }), "HTTPProtocolError:404");
    sim->setAnswer("GET", "/api/users/none", 200, R"({"Response":{"code":"0"}})");
    // An answer with status 200 but no user in it is a failure too, and the whole answer is quoted
    // in the message.
    EXPECT_EQ(FailureOf([&] { api.getUser("none"); }), R"(ERROR: JSON->{"Response":{"code":"0"}})");
}

TEST_F(UsersTest, CustomFieldsAreFoundIgnoringAsciiCaseOnly)
{
    // A value that no field has shows whether the call wrote to it.
    QString id = "unchanged";
    EXPECT_TRUE(api.assignedCustomUserField("dni", id));
    EXPECT_EQ(id, "1");
    // The accented letter is already lower case, as in the field's name, and the ASCII letters
    // around it match whatever their case.
    EXPECT_TRUE(api.assignedCustomUserField(QString::fromUtf8("MATRíCULA"), id));
    EXPECT_EQ(id, "2");
    // Set back so that the two misses below can be seen to leave it alone.
    id = "unchanged";
    // Only the accented letter differs in case from the match above, and that is enough for a
    // miss.
    EXPECT_FALSE(api.assignedCustomUserField(QString::fromUtf8("MATRÍCULA"), id));
    // The start of a name is not enough to find the field "Empresa".
    EXPECT_FALSE(api.assignedCustomUserField("Emp", id));
    EXPECT_EQ(id, "unchanged");
    EXPECT_EQ(api.getCustomUserFields_name_csv(), QString::fromUtf8("DNI;Matrícula;Empresa"));

    // A total of zero without rows means no fields, which is an empty list and not an error.
    sim->setAnswer("GET", "/api/setting/custom_fields", 200, R"({"CustomFieldCollection":{"total":"0"}})");
    EXPECT_EQ(api.getCustomUserFields_name_csv(), "");
    EXPECT_FALSE(api.assignedCustomUserField("DNI", id));

    // Rows without a total are refused, even when the rows are empty.
    sim->setAnswer("GET", "/api/setting/custom_fields", 200, R"({"CustomFieldCollection":{"rows":[]}})");
    EXPECT_EQ(FailureOf([&] { api.getCustomUserFields_name_csv(); }),
              "ERROR getCUF: Biostar2 - /api/setting/custom_fields -> The server's answer has no "
              "\"CustomFieldCollection.total\"; check that the server is a BioStar 2 server of a supported "
              "version.");
    // The canned answer is removed, so that the status planted next is the only thing that can
    // fail the call.
    sim->clearAnswers();
    sim->addFault({bs2sim::FaultKind::Status, 500, "setting/custom_fields", 1});
    EXPECT_EQ(FailureOf([&] { api.assignedCustomUserField("DNI", id); }),
              "ERROR assginedCUF: Biostar2 - /api/setting/custom_fields -> HTTPProtocolError:500");
}

TEST_F(UsersTest, AddUserOfAFreshRecordClampsDatesAndLeavesOutEmptyParts)
{
    TUser user;
    // No dates are set, so both fall below the range that is sent. The start becomes the first
    // minute of 2001-01-01 and the end 23:59 of the same day.
    user.SetUserId("5000");
    // The full stop and the apostrophe each become a space. With the space already after the full
    // stop that makes two, giving "J  O Neil".
    user.SetName("J. O'Neil");
    // Only blanks, so the email is left out of the body altogether, while an empty title or
    // department is sent as empty text.
    user.SetEmail("   ");
    // Only the digits are kept: 93, 555 and 01 give 9355501.
    user.SetPhoneNumber("(93) 555-01");
    user.UserGroup->SetId("1");
    TResponse response;
    // With true, the response records the method, the address and the body that was sent, as
    // compared below.
    api.addUser(response, user, true);
    EXPECT_TRUE(response.ok);
    const std::string body =
        R"({"User":{"user_id":"5000","name":"J  O Neil","phone":"9355501","user_group_id":{"id":1},)"
        R"("disabled":"false","start_datetime":"2001-01-01T00:00:00.000Z",)"
        R"("expiry_datetime":"2001-01-01T23:59:00.000Z","user_title":"","department":""}})";
    EXPECT_EQ(LastRequest().body, body);
    EXPECT_EQ(LastRequest().path, "/api/users");
    EXPECT_EQ(response.endpoint, "POST " + ApiAddress() + "users" + CRLF + QString::fromStdString(body));
    // The record holds what was sent.
    EXPECT_EQ(user.Name(), "J  O Neil");
    EXPECT_EQ(user.PhoneNumber(), "9355501");
    // The clamped start is written back as well, so the record agrees with what the server stored.
    EXPECT_EQ(user.StartDatetime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_NE(sim->userJson("5000"), "");
}

TEST_F(UsersTest, AddUserSendsEmailAndCardsWhenPresent)
{
    TUser user;
    user.SetUserId("5001");
    user.SetEmail("a+b@x.org");
    user.UserGroup->SetId("1");
    // 10:00 at two hours ahead of UTC is sent as 08:00 UTC.
    user.SetStartDatetime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::OffsetFromUTC, 7200));
    user.SetExpiryDatetime(QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC));
    user.Cards.push_back(std::make_unique<TCard>());
    // Of a card only the id is sent.
    user.Cards.back()->SetId("77");
    TResponse response;
    api.addUser(response, user, false);
    EXPECT_TRUE(response.endpoint.isEmpty());
    EXPECT_EQ(LastRequest().body,
              R"({"User":{"user_id":"5001","name":"","email":"ab@x.org","phone":"","user_group_id":{"id":1},)"
              R"("disabled":"false","start_datetime":"2024-05-01T08:00:00.000Z",)"
              R"("expiry_datetime":"2040-01-01T00:00:00.000Z","user_title":"","department":"",)"
              R"("cards":[{"id":"77"}]}})");

    // A second add of the same id is refused by the server: the body comes with the failure.
    const QString message = FailureOf([&] { api.addUser(response, user, false); });
    // The left side was raised by the second attempt, so the last recorded body is that attempt's
    // own.
    EXPECT_EQ(message, QString::fromStdString(LastRequest().body) + CRLF + "HTTPProtocolError:409");

    // Nothing was sent, so the message is the reason alone.
    for (const QString &id : {QString(), QStringLiteral("abc"), QStringLiteral("1 2")}) {
        user.UserGroup->SetId(id);
        // The group id goes into the body as a bare number, so text that is not a number is
        // refused before a request is made.
        EXPECT_EQ(FailureOf([&] { api.addUser(response, user, false); }),
                  "The user's group id \"" + id +
                      "\" is not a number; give the user a group before storing it.");
    }
    user.UserGroup->SetId(QString(1000000, QLatin1Char('7')) + "x");
    // An id of a million digits and a letter must be shortened in the message, as overlong values
    // from the server are.
    EXPECT_LT(FailureOf([&] { api.addUser(response, user, false); }).size(), 200);
}

TEST_F(UsersTest, PutUserSendsOnlyTheChosenMembers)
{
    TUser user;
    user.SetUserId("2");
    user.SetName("A.B");
    user.SetEmail("x+y@z.org");
    user.SetPhoneNumber("6 12");
    user.UserGroup->SetId("1");
    user.SetStartDatetime(QDateTime(QDate(2035, 6, 1), QTime(9, 0), Qt::UTC));
    user.SetExpiryDatetime(QDateTime(QDate(1999, 6, 1), QTime(9, 0), Qt::UTC));
    TResponse response;

    // Only the first flag is set, and only the name is sent.
    api.putUser(response, user, true, false, false, false, false, false, false, false, false);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().method, "PUT");
    EXPECT_EQ(LastRequest().path, "/api/users/2");
    EXPECT_EQ(LastRequest().body, R"({"User":{"name":"A B"}})");
    // The record's email is cleaned by the call although it was not part of the body.
    EXPECT_EQ(user.Email(), "xy@z.org") << "cleaned whatever the flags";

    // With no flag set the request is still sent, with an empty user object.
    api.putUser(response, user, false, false, false, false, false, false, false, false, false);
    EXPECT_EQ(LastRequest().body, R"({"User":{}})");

    // Both dates are set again because the calls above work on the same record and may have
    // changed them.
    user.SetStartDatetime(QDateTime(QDate(2035, 6, 1), QTime(9, 0), Qt::UTC));
    user.SetExpiryDatetime(QDateTime(QDate(2031, 1, 1), QTime(9, 0), Qt::UTC));
    user.SetDisabled("true");
    user.SetUserTitle("Cap");
    user.SetDepartment("IT");
    api.putUser(response, user, true, true, true, true, true, true, true, true, true);
    EXPECT_TRUE(response.ok);
    // Both dates lie past the range and are brought back to 2030-12-31, the start to 00:00 and the
    // end to 23:59. This upper limit belongs to putUser: addUser sends 2040-01-01 unchanged.
    EXPECT_EQ(LastRequest().body,
              R"({"User":{"name":"A B","email":"xy@z.org","phone":"612","user_group_id":{"id":1},)"
              R"("disabled":"true","start_datetime":"2030-12-31T00:00:00.000Z",)"
              R"("expiry_datetime":"2030-12-31T23:59:00.000Z","user_title":"Cap","department":"IT"}})");

    user.SetUserId("nobody");
    // The server knows no such user. The message has the status first and then the body in square
    // brackets, unlike addUser, which puts the body first.
    EXPECT_EQ(FailureOf([&] {
                  api.putUser(response, user, true, false, false, false, false, false, false, false, false);
              }),
              R"(HTTPProtocolError:404[{"User":{"name":"A B"}}])");
}

TEST_F(UsersTest, PutUserFieldStoresThePhoto)
{
    TResponse response;
    // Given a member's name and a value, the call builds the body itself and escapes the quote in
    // the value.
    api.putUser(response, "3", "photo", "iVBO\"Rw");
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().body, R"({"User":{"photo":"iVBO\"Rw"}})");
    TUser user;
    api.getUser(response, user, "3");
    // Read back from the server, the value has its quote again, so it was escaped once and not
    // twice.
    EXPECT_EQ(user.Photo(), "iVBO\"Rw");

    // With a single text after the id, that text is the whole body and is sent exactly as given,
    // so it must already be valid JSON.
    api.putUser(response, "3", R"({"User":{"department":"Labs"}})");
    EXPECT_EQ(LastRequest().body, R"({"User":{"department":"Labs"}})");
    api.getUser(response, user, "3");
    EXPECT_EQ(user.Department(), "Labs");
}

} // namespace
