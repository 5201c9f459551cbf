// Registering written cards on the simulated server, which checks their fields as the real one.
#include "encoder/CardRegistration.h"
#include "Bs2Simulator.h"
#include "ConfigHome.h"
#include "SimulatorCards.h"
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "encoder/CardNumber.h"
#include "server_api/BS2_API.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the registration code against a simulated server with twenty generated users. The tests
// judge it from both sides: by the result it returns, and by the requests and user cards the
// simulator recorded.
class CardRegistrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bs2sim::Options options;
        options.users = 20;
        sim = std::make_unique<bs2sim::Simulator>(options);
        const int port = sim->start();
        TResponse response;
        api.Login(response, false, "127.0.0.1", QString::number(port), "admin", "admin", "1");
        ASSERT_TRUE(response.ok);
    }

    // Builds a new TCardRegistration for each call, so nothing but the server's own state carries
    // over from one call to the next.
    TCardRegistrationResult Register(const QString &userId, const QString &number,
                                     TCardRegistrationSettings settings = Chosen())
    {
        return TCardRegistration(api, settings).Register(userId, number);
    }

    static TCardRegistrationSettings Chosen() { return {true, "0", "0", "0"}; }

    QStringList CardsOf(const QString &userId) const { return CardNumbersOf(*sim, userId); }

    // Matches the start of the path, so "cards" also counts /api/cards with a query behind it, and
    // "users/" counts a request for any single user.
    int Requests(const std::string &method, const std::string &path) const
    {
        int count = 0;
        for (const bs2sim::RecordedRequest &request : sim->requests())
            count += request.method == method && request.path.rfind("/api/" + path, 0) == 0 ? 1 : 0;
        return count;
    }

    std::unique_ptr<bs2sim::Simulator> sim;
    TDM_BS2API api{nullptr};
};

TEST_F(CardRegistrationTest, AWrittenCardJoinsTheUsersOwnCardsOnce)
{
    // The generated users do not all have cards, so this looks for one that does, stopping at the
    // last of the twenty. Without earlier cards the test could not show that they are kept.
    QString user = "2";
    while (CardsOf(user).isEmpty() && user.toInt() < 20)
        user = QString::number(user.toInt() + 1);
    const QStringList before = CardsOf(user);
    ASSERT_FALSE(before.isEmpty()) << "a generated user with cards of its own";
    const TCardRegistrationResult first = Register(user, "120050");
    EXPECT_EQ(first.state, CardServerState::Registered) << first.sentence.toStdString();
    EXPECT_EQ(Requests("POST", "cards"), 1);
    EXPECT_EQ(Requests("PUT", "users/"), 1);
    // Exact list equality: the old cards stay in their order and the new one comes last.
    EXPECT_EQ(CardsOf(user), before + QStringList{"120050"});

    // Emptied so that the zero counts below speak only of the second call.
    sim->clearRequests();
    const TCardRegistrationResult again = Register(user, "120050");
    EXPECT_EQ(again.state, CardServerState::AlreadyOwn) << again.sentence.toStdString();
    EXPECT_TRUE(again.sentence.contains("nothing to do")) << again.sentence.toStdString();
    EXPECT_EQ(Requests("POST", "cards"), 0);
    EXPECT_EQ(Requests("PUT", "users/"), 0);
    EXPECT_EQ(CardsOf(user), before + QStringList{"120050"});
}

// The cases run in order on one server, and some arrange a fault or a canned answer that a later
// case has to clear, so their order matters.
TEST_F(CardRegistrationTest, EveryOutcomeIsSaidInPlainWords)
{
    ASSERT_EQ(Register("6", "120060").state, CardServerState::Registered);
    // The name is generated, so it is read from the server instead of being written into the
    // table.
    const QString ownerName =
        QJsonDocument::fromJson(QByteArray::fromStdString(sim->userJson("6"))).object()["name"].toString();
    const struct
    {
        const char *title;
        std::function<void()> arrange;
        QString number;
        TCardRegistrationSettings settings;
        QString state;
        QString says;
    } cases[] = {
        {"another user's card", [] {}, "120060", Chosen(), CardServerState::Taken, ownerName + " (Id.6)"},
        {"a card type the server does not have",
         [] {},
         "120074",
         {true, "7", "7", "0"},
         CardServerState::Refused,
         "card_type"},
        {"no card type chosen",
         [] {},
         "120070",
         {true, "", "", "0"},
         CardServerState::Refused,
         "configuration page"},
        {"a Wiegand format the server does not have",
         [] {},
         "120071",
         {true, "0", "0", "9"},
         CardServerState::Refused,
         "wiegand_format_id"},
        {"the server fails",
         [&] {
             sim->addFault({bs2sim::FaultKind::Status, 500, "cards", -1});
         },
         "120072", Chosen(), CardServerState::Refused, "HTTPProtocolError:500"},
        {"taken between the look-up and the registration",
         [&] {
             // The look-up finds nothing, and the registration is refused as a duplicate.
             sim->clearFaults();
             sim->setAnswer("GET", "/api/cards?offset=0&limit=200", 200,
                            R"({"CardCollection":{"total":"0","rows":[]},"Response":{"code":"0"}})");
             // Together with the empty list above, this imitates another client taking the number
             // between the two requests: the server calls it a duplicate, yet no owner can be
             // named.
             sim->setAnswer("POST", "/api/cards", 409,
                            R"({"Response":{"code":"409","message":"Duplicate"}})");
         },
         "120075", Chosen(), CardServerState::Refused, "is taken, but does not list it"},
        {"the server is gone",
         [&] {
             // Canned answers are removed before the stop, so the last case meets a server that is
             // really gone.
             sim->clearAnswers();
             sim->stop();
         },
         "120073", Chosen(), CardServerState::Unreachable, "could not be asked"},
    };
    for (const auto &c : cases) {
        c.arrange();
        const TCardRegistrationResult result = Register("7", c.number, c.settings);
        EXPECT_EQ(result.state, c.state) << c.title << ": " << result.sentence.toStdString();
        EXPECT_TRUE(result.sentence.contains(c.says)) << c.title << ": " << result.sentence.toStdString();
        // An outcome worth another try has to tell the user how: by pressing Register.
        if (result.Retryable()) {
            EXPECT_TRUE(result.sentence.contains("press Register")) << c.title;
        }
    }
    // The last case left the server stopped, so it is cleaned up and started again.
    sim->clearFaults();
    sim->start();
}

TEST_F(CardRegistrationTest, ATakenNumberIsNotChangedAndTheUsersCardsStay)
{
    ASSERT_EQ(Register("6", "120060").state, CardServerState::Registered);
    const QStringList cardsOf7 = CardsOf("7");
    // The registration for user 6 sent requests too; without this the counts below would include
    // them.
    sim->clearRequests();
    const TCardRegistrationResult result = Register("7", "120060");
    EXPECT_EQ(result.state, CardServerState::Taken);
    EXPECT_EQ(result.ownerId, "6");
    // Neither a card nor a user may be sent: the look-up alone must settle that the number is
    // taken.
    EXPECT_EQ(Requests("POST", "cards"), 0);
    EXPECT_EQ(Requests("PUT", "users/"), 0);
    EXPECT_EQ(CardsOf("7"), cardsOf7);
    EXPECT_TRUE(CardsOf("6").contains("120060"));
}

// Registers sub-ids 0, 1, 2 and 4, leaving a gap at 3, and then searches from different starting
// points.
TEST_F(CardRegistrationTest, TheFreshSubIdIsTheNextOneTheServerDoesNotKnow)
{
    const TCardFormat format("12XXXY");
    for (const char *number : {"120080", "120081", "120082", "120084"})
        ASSERT_EQ(Register("8", number).state, CardServerState::Registered) << number;
    TCardRegistration registration(api, Chosen());
    EXPECT_EQ(registration.FreshSubId("12008", format, 0), 3);
    // The search begins after the given sub-id: from 3 it passes the taken 4 and ends at 5. From 9
    // it starts over at 0, passes 0, 1 and 2, and ends at 3.
    EXPECT_EQ(registration.FreshSubId("12008", format, 3), 5);
    EXPECT_EQ(registration.FreshSubId("12008", format, 9), 3) << "it goes round the ten";
}

TEST(CardRegistrationSettings, OffUntilSwitchedOnAndKeptAsWritten)
{
    // Has to exist before the parameters are initialised, so the test works on a temporary
    // configuration and leaves the real one of whoever runs it untouched.
    const TScopedConfigHome home;
    ASSERT_TRUE(home.isValid());
    InitPictoraParameters();
    const TCardRegistrationSettings fresh = TCardRegistrationSettings::Read();
    EXPECT_FALSE(fresh.enabled);
    EXPECT_TRUE(fresh.cardTypeId.isEmpty());
    EXPECT_TRUE(fresh.wiegandFormatId.isEmpty());
    // Three different ids, so two fields swapped in writing or reading would show.
    TCardRegistrationSettings{true, "1", "4", "2"}.Write();
    const TCardRegistrationSettings read = TCardRegistrationSettings::Read();
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.cardTypeId, "1");
    EXPECT_EQ(read.cardTypeType, "4");
    EXPECT_EQ(read.wiegandFormatId, "2");
}

} // namespace
