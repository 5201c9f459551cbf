/*
 * Follows a session through the client: the login stores the session id, later requests send it in
 * the bs-session-id header, and the logout empties it. The tests run against the simulator and
 * read the recorded headers and bodies, and the failure cases replace its login answer. Raw Get
 * and Post calls share the same session but leave the interpretation of the answer to the caller.
 */
#include "SimulatorFixture.h"

namespace {

const char *const LoginPath = "/api/login";

TEST_F(SimulatorTest, LoginKeepsTheSessionForLaterRequests)
{
    TResponse response;
    api.Login(response, false, "127.0.0.1", QString::number(port), "admin", "admin", "1");
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.code, "0");
    // Kept as a copy, because LastRequest moves on with the next call.
    const bs2sim::RecordedRequest login = LastRequest();
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.path, LoginPath);
    EXPECT_EQ(login.body, R"({"User":{"login_id":"admin","password":"admin"}})");
    EXPECT_EQ(login.headers.count("bs-session-id"), 0u);
    EXPECT_EQ(login.headers.at("content-type"), "application/json");

    api.getUsers(response, 1);
    EXPECT_TRUE(response.ok);
    const bs2sim::RecordedRequest list = LastRequest();
    // Stops the test if the header is missing, since `at` would throw on the next line.
    ASSERT_EQ(list.headers.count("bs-session-id"), 1u);
    EXPECT_FALSE(list.headers.at("bs-session-id").empty());
    EXPECT_EQ(list.headers.at("accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
}

// Statuses 400 and 401, and a 200 without code "0", all end as the same invalid login. Other
// failing statuses are reported by their number, whatever their envelope says.
TEST_F(SimulatorTest, LoginFailuresByStatusAndEnvelope)
{
    struct Case
    {
        const char *name;
        int status;
        const char *body;
        const char *expected;
    };
    // A null body prepares no answer, so the first case gets the simulator's own refusal of the
    // wrong password.
    const Case cases[] = {
        {"wrong password (401)", 0, nullptr, "Invalid Login"},
        {"401 with an envelope", 401, R"({"Response":{"code":"10","message":"Login required."}})",
         "Invalid Login"},
        {"400 with an envelope", 400, R"({"Response":{"code":"20","message":"Bad"}})", "Invalid Login"},
        {"200 with code 00", 200, R"({"Response":{"code":"00","message":"Odd"}})", "Invalid Login"},
        {"200 without envelope", 200, R"({"User":{"user_id":"1"}})", "Invalid Login"},
        {"404", 404, R"({"Response":{"code":"404","message":"Not found"}})", "HTTPProtocolError:404"},
        {"500", 500, "{}", "HTTPProtocolError:500"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearAnswers();
        if (c.body)
            sim->setAnswer("POST", LoginPath, c.status, c.body);
        TResponse response;
        EXPECT_EQ(FailureOf([&] {
                      api.Login(response, false, "127.0.0.1", QString::number(port), "admin", "wrong", "1");
                  }),
                  c.expected);
        EXPECT_FALSE(response.ok);
    }
}

// A login that reports success but brings no session id is accepted; the lack shows only at the
// next request.
TEST_F(SimulatorTest, LoginWithoutSessionHeaderSendsAnEmptySession)
{
    sim->setAnswer("POST", LoginPath, 200, R"({"Response":{"code":"0","message":"Success"}})");
    LogIn();
    TResponse response;
    api.getUsers(response, 1);
    EXPECT_EQ(SessionHeader(LastRequest()), "");
    // The server's 401 is read like any answer.
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.code, "10");
    EXPECT_EQ(response.message, "Login required.");
}

TEST_F(SimulatorTest, LogoutEndsTheSession)
{
    LogIn();
    TResponse response;
    api.Logout(response);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().path, "/api/logout");
    // The logout still has to carry the session it ends, so the id is dropped only after it is
    // sent.
    EXPECT_FALSE(SessionHeader(LastRequest()).empty());
    api.getUsers(response, 1);
    EXPECT_EQ(SessionHeader(LastRequest()), "");
    EXPECT_EQ(response.code, "10");
    // The login without arguments reuses the stored credentials.
    api.Login(response);
    EXPECT_TRUE(response.ok);
}

// Gives the simulator credentials with a quote, a backslash, a tab and a non-ASCII letter, so a
// login succeeds only if they survive the JSON encoding unchanged.
class QuotedLoginTest : public SimulatorTest
{
protected:
    bs2sim::Options SimulatorOptions() const override
    {
        bs2sim::Options options;
        options.adminLogin = "ad\"min\\";
        options.adminPassword = "pä\tss";
        return options;
    }
};

TEST_F(QuotedLoginTest, CredentialsAreEscapedAsJson)
{
    TResponse response;
    api.Login(response, false, "127.0.0.1", QString::number(port), "ad\"min\\", QString::fromUtf8("pä\tss"),
              "1");
    EXPECT_TRUE(response.ok);
    // The quote, backslash and tab are escaped, while the letter goes out as plain UTF-8.
    EXPECT_EQ(LastRequest().body, "{\"User\":{\"login_id\":\"ad\\\"min\\\\\",\"password\":\"pä\\tss\"}}");
}

TEST_F(SimulatorTest, GetAndPostAnswerTheRawBody)
{
    LogIn();
    // Get takes the whole address, and the query is sent as written.
    const QString listed = api.Get(ApiAddress() + "users?limit=2&group_id=1");
    EXPECT_TRUE(listed.startsWith("{\"UserCollection\":")) << Text(listed.left(80));
    EXPECT_FALSE(LastRequest().headers.at("bs-session-id").empty());

    const QString searched =
        api.Post(ApiAddress() + "v2/users/search", R"({"limit":1,"search_text":"Puig"})");
    EXPECT_TRUE(searched.contains("Puig"));
    EXPECT_EQ(LastRequest().body, R"({"limit":1,"search_text":"Puig"})");
    // No envelope reading: a 400 answer comes back as its text.
    const QString refused = api.Get(ApiAddress() + "users?limit=many");
    EXPECT_TRUE(refused.contains(R"(The query parameter \"limit\" must be a number.)")) << Text(refused);
}

} // namespace
