/*
 * Checks, without a server, how the client reads the result envelope of an answer and how it
 * cleans names, e-mail addresses and phone numbers. Both tests run a table of inputs through
 * static functions of TDM_BS2API, so no login or client object is needed.
 */
#include "JsonFixture.h"
#include "server_api/BS2_API.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadResponse, SuccessOnlyForTheCodeTextZero)
{
    struct Case
    {
        const char *answer;
        bool ok;
        const char *code;
        const char *message;
    };
    // The code is compared as text: "00" is no success, while the number 0 is read as "0" and is
    // one. A member that is absent leaves the earlier text in place.
    const Case cases[] = {
        {R"({"Response":{"code":"0","message":"Success"}})", true, "0", "Success"},
        {R"({"Response":{"code":"00","message":"Odd"}})", false, "00", "Odd"},
        {R"({"Response":{"code":"10","message":"Login required."}})", false, "10", "Login required."},
        {R"({"Response":{"code":0}})", true, "0", "earlier message"},
        // No envelope: the earlier texts stay, the answer is no success.
        {R"({"UserCollection":{"total":"0"}})", false, "earlier code", "earlier message"},
        {R"({"Response":"0"})", false, "earlier code", "earlier message"},
        // Only the first envelope counts.
        {R"({"Response":{"message":"First"},"Response":{"code":"0"}})", false, "earlier code", "First"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // The object handed to ReadResponse points into this fixture, so it has to live until the
        // call is over.
        TJsonFixture json;
        TResponse response;
        // Both flags start as true to show that ReadResponse resets them; `ta_ok` ends false even
        // after a success.
        response.ok = true;
        response.ta_ok = true;
        response.code = "earlier code";
        response.message = "earlier message";
        TDM_BS2API::ReadResponse(response, json.Object(c.answer));
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_FALSE(response.ta_ok);
        EXPECT_EQ(response.code, c.code);
        EXPECT_EQ(response.message, c.message);
    }
}

// The name cleaner puts a space in place of each refused character and joins no spaces, so "J.
// Smith" gets two. The e-mail cleaner removes them and keeps dots. The phone cleaner keeps only
// plus signs and the digits 0 to 9, so digits of other scripts vanish.
TEST(TextCleaners, KeepOnlyWhatTheServerAccepts)
{
    struct Case
    {
        QString (*cleaner)(const QString &);
        const char *input;
        const char *expected;
    };
    const Case cases[] = {
        {TDM_BS2API::FieldName_AllowedCharacters, "J. Smith", "J  Smith"},
        {TDM_BS2API::FieldName_AllowedCharacters, "a.b'c\"d|e\\f/g*h?i:j\tk", "a b c d e f g h i j k"},
        {TDM_BS2API::FieldName_AllowedCharacters, "Núria Ñandú-Pérez", "Núria Ñandú-Pérez"},
        {TDM_BS2API::FieldEMail_AllowedCharacters, "anna+cards@mail.example.com",
         "annacards@mail.example.com"},
        {TDM_BS2API::FieldEMail_AllowedCharacters, "a'b\"c|d\\e/f*g?h:i\tj@x.y", "abcdefghij@x.y"},
        {TDM_BS2API::FieldEMail_AllowedCharacters, "plain.name@x.org", "plain.name@x.org"},
        {TDM_BS2API::FieldPhone_AllowedCharacters, "+1 (2) 3-x", "+123"},
        {TDM_BS2API::FieldPhone_AllowedCharacters, "00 34 600.11.22", "00346001122"},
        {TDM_BS2API::FieldPhone_AllowedCharacters, "tel: ٣٤", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(c.cleaner(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    }
}

} // namespace
