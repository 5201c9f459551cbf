/*
 * Registers a written card number on the server as one user's card and reports the outcome as a
 * state plus a sentence for the operator. Register checks the stored choices and calls Attempt,
 * which looks the number up, has RegisterNew create the card when the lookup finds none, and
 * passes the card's id to AddToUser. Refusals the server answers with become results on the spot,
 * while an Exception thrown below climbs to Register and becomes a result there. FreshSubId is a
 * separate path: it collects the card numbers the server lists and looks for a sub-id whose number
 * is not among them, leaving exceptions to its caller.
 */
#include "encoder/CardRegistration.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "encoder/CardNumber.h"
#include "server_api/BS2_API.h"
#include "server_api/BS2_JSON.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Both the rows asked for per request and the step of the offset in KnownNumbers; the two must
// stay equal, or rows would be skipped or read twice.
const int CardPage = 200;
const QString RetryLater =
    QStringLiteral("The card is written but not registered: press Register on its row of "
                   "the card log to try again.");

// A server's or a layer's message as the middle of a sentence of ours.
QString Clause(const QString &message)
{
    QString clause = message.trimmed();
    while (clause.endsWith(QLatin1Char('.')))
        clause.chop(1);
    return clause.isEmpty() ? QStringLiteral("it gave no reason") : clause;
}

// The result for a card with another owner, and the one place that fills in ownerId and ownerName.
// Its state is neither Done nor Retryable, since the same number would meet the same owner again.
TCardRegistrationResult TakenBy(const TCard &card, const QString &cardNumber)
{
    return {CardServerState::Taken,
            "Card " + cardNumber + " belongs to " + card.UserName() + " (Id." + card.UserId() +
                ") on the server, so nothing was changed there. Write a fresh sub-id to this card instead.",
            card.UserId(), card.UserName()};
}

bool Conflict(const Exception &e)
{
    // The HTTP status is read from the exception's text, so this depends on how the API layer
    // words its errors. Status 409 means conflict, which RegisterNew takes as a sign that the
    // number exists already.
    return e.Message().contains(QStringLiteral("HTTPProtocolError:409"));
}

} // namespace

TCardRegistrationSettings TCardRegistrationSettings::Read()
{
    TCardRegistrationSettings settings;
    settings.enabled = TAPIRegistry::GetBool(SettingsFolder, Setting::RegisterWrittenCards.Name);
    const QStringList type =
        TAPIRegistry::GetString(SettingsFolder, Setting::RegisterCardType.Name).split(QLatin1Char('/'));
    // An empty setting splits into one empty part, not two, so both fields then stay empty, which
    // the panel reads as "not chosen".
    if (type.size() == 2) {
        settings.cardTypeId = type[0];
        settings.cardTypeType = type[1];
    }
    settings.wiegandFormatId = TAPIRegistry::GetString(SettingsFolder, Setting::RegisterWiegandFormat.Name);
    return settings;
}

void TCardRegistrationSettings::Write() const
{
    TAPIRegistry::SetBool(SettingsFolder, Setting::RegisterWrittenCards.Name, enabled);
    TAPIRegistry::SetString(SettingsFolder, Setting::RegisterCardType.Name,
                            CardTypeKey(cardTypeId, cardTypeType));
    TAPIRegistry::SetString(SettingsFolder, Setting::RegisterWiegandFormat.Name, wiegandFormatId);
}

QString TCardRegistrationSettings::CardTypeKey(const QString &id, const QString &type)
{
    // Without an id the key is empty rather than "/type", which Read would split into two parts
    // and take for a stored choice.
    return id.isEmpty() ? QString() : id + QLatin1Char('/') + type;
}

TCardRegistration::TCardRegistration(TDM_BS2API &api, TCardRegistrationSettings settings)
    : FApi(api), FSettings(std::move(settings))
{}

TCardRegistrationResult TCardRegistration::Register(const QString &userId, const QString &cardNumber)
{
    bool typeOk = false, formatOk = false;
    const uint typeId = FSettings.cardTypeId.toUInt(&typeOk);
    FSettings.cardTypeType.toUInt(&typeOk);
    FSettings.wiegandFormatId.toUInt(&formatOk);
    // Checked before anything is sent, because RegisterNew narrows the type id to eight bits: 256
    // would silently become 0.
    if (!typeOk || !formatOk || typeId > 255)
        return {CardServerState::Refused,
                "No card type or Wiegand format is chosen for registered cards. Choose both on the "
                "configuration page. " +
                    RetryLater,
                {},
                {}};
    try {
        return Attempt(userId, cardNumber);
    } catch (const Exception &e) {
        // The dialog has a few lines for it: the start of a transport failure says what it was.
        const QString reason = Clause(Exception::Excerpt(e.Message(), 100));
        // A message that starts with an HTTP error means the server did answer, so the card counts
        // as refused; other exceptions count as no usable answer. Both states are Retryable.
        if (reason.startsWith(QStringLiteral("HTTPProtocolError:")))
            return {CardServerState::Refused,
                    "The server refused card " + cardNumber + " (" + reason + "). " + RetryLater,
                    {},
                    {}};
        return {CardServerState::Unreachable,
                "The server could not be asked about card " + cardNumber + ": " + reason + ". " + RetryLater,
                {},
                {}};
    }
}

TCardRegistrationResult TCardRegistration::Attempt(const QString &userId, const QString &cardNumber)
{
    TResponse response;
    TCard card;
    const auto found = FApi.getCard(response, card, cardNumber);
    if (found && !response.ok)
        return {CardServerState::Refused,
                "The server did not list its cards: " + Clause(response.message) + ". " + RetryLater,
                {},
                {}};
    // A card without an owner goes on to be added. So does one that is this user's already:
    // AddToUser finds it in the user's list and answers AlreadyOwn.
    if (found && !card.UserId().isEmpty() && card.UserId() != userId)
        return TakenBy(card, cardNumber);
    TCardRegistrationResult result;
    // A card the server already has keeps its id and is not posted a second time, so a retry after
    // a failed AddToUser picks up from there.
    const QString cardId = found ? card.Id() : RegisterNew(cardNumber, result);
    if (cardId.isEmpty())
        return result;
    return AddToUser(userId, cardId, cardNumber);
}

QString TCardRegistration::RegisterNew(const QString &cardNumber, TCardRegistrationResult &result)
{
    TResponse response;
    QString cardId;
    try {
        FApi.postCard(response, cardId, std::uint8_t(FSettings.cardTypeId.toUInt()),
                      std::uint8_t(FSettings.cardTypeType.toUInt()), cardNumber, FSettings.wiegandFormatId);
    } catch (const Exception &e) {
        // Only a conflict is settled here; other failures go on up to Register, which words them.
        if (!Conflict(e))
            throw;
        // Registered by someone else since it was looked up: whose it is now decides.
        TCard card;
        if (FApi.getCard(response, card, cardNumber) && response.ok) {
            // The card exists but has no owner, so its id serves just as well as that of a card
            // created here, and Attempt carries on with it.
            if (card.UserId().isEmpty())
                return card.Id();
            result = TakenBy(card, cardNumber);
            return QString();
        }
        result = {CardServerState::Refused,
                  "The server says card " + cardNumber + " is taken, but does not list it. " + RetryLater,
                  {},
                  {}};
        return QString();
    }
    // An accepted post without an id is a failure too, as AddToUser could not name the card in the
    // user's list.
    if (!response.ok || cardId.isEmpty())
        result = {CardServerState::Refused,
                  "The server refused card " + cardNumber + ": " + Clause(response.message) + ". " +
                      RetryLater,
                  {},
                  {}};
    return response.ok ? cardId : QString();
}

TCardRegistrationResult TCardRegistration::AddToUser(const QString &userId, const QString &cardId,
                                                     const QString &cardNumber)
{
    TResponse response;
    TUser user;
    FApi.getUser(response, user, userId);
    if (!response.ok)
        return {CardServerState::Refused,
                "The server did not give user " + userId + ": " + Clause(response.message) + ". " +
                    RetryLater,
                {},
                {}};
    QJsonArray cards;
    for (const auto &card : user.Cards) {
        // Returning before putUser means that registering the same card again leaves the user's
        // list on the server untouched.
        if (card->Id() == cardId)
            return {CardServerState::AlreadyOwn,
                    "Card " + cardNumber + " is already this user's card on the server; nothing to do.",
                    {},
                    {}};
        cards.append(QJsonObject{{QStringLiteral("id"), card->Id()}});
    }
    // The server replaces the user's cards with the list sent: the user's own come along.
    cards.append(QJsonObject{{QStringLiteral("id"), cardId}});
    // For a user who has card 5 and gains card 9 the body is
    // {"User":{"cards":[{"id":"5"},{"id":"9"}]}}.
    const QJsonObject body{{QStringLiteral("User"), QJsonObject{{QStringLiteral("cards"), cards}}}};
    FApi.putUser(response, userId, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    if (!response.ok)
        return {CardServerState::Refused,
                "The server did not add card " + cardNumber + " to user " + userId + ": " +
                    Clause(response.message) + ". " + RetryLater,
                {},
                {}};
    return {CardServerState::Registered,
            "Card " + cardNumber + " is registered on the server as a card of user " + userId + ".",
            {},
            {}};
}

// Reads the server's card list page by page. A refused page throws instead of returning a partial
// list, because FreshSubId would take the numbers left out for free ones.
QStringList TCardRegistration::KnownNumbers()
{
    QStringList numbers;
    for (int offset = 0;; offset += CardPage) {
        TResponse response;
        int total = 0;
        const simdjson::dom::object page = FApi.getCards(response, total, offset, CardPage);
        if (!response.ok)
            throw Exception("The server did not list its cards: " + response.message);
        const auto rows = TJSONPath::Find(page, "CardCollection.rows");
        if (!rows)
            break;
        for (const simdjson::dom::element row : TJSONPath::Array(*rows, "CardCollection.rows"))
            if (const auto number = TJSONPath::Find(row, "card_id"))
                numbers << TJSONPath::Text(*number, "card_id");
        // With a total of 450 the offsets are 0, 200 and 400; at 400 the sum is 600, so the loop
        // ends without asking for an empty page.
        if (offset + CardPage >= total)
            break;
    }
    return numbers;
}

std::optional<int> TCardRegistration::FreshSubId(const QString &headerAndId, const TCardFormat &format,
                                                 int subId)
{
    const QStringList list = KnownNumbers();
    const QSet<QString> known(list.cbegin(), list.cend());
    for (int step = 1; step <= 10; ++step) {
        // From sub-id 7 the order is 8, 9, 0 and so on up to 7 itself, which comes last at step
        // 10.
        const int candidate = (subId + step) % 10;
        // Going through Number drops leading zeros, so digits "0100423" are looked up as "100423".
        // The match is on text and needs the server's card_id in that same plain decimal form.
        if (!known.contains(QString::number(TCardFormat::Number(headerAndId + format.SubIdPart(candidate)))))
            return candidate;
    }
    return std::nullopt;
}
