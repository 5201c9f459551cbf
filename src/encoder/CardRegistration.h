#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class TDM_BS2API;
class TCardFormat;

// How written cards are registered on the server, from the settings: whether at all, and the
// server's card type (its id and type) and Wiegand format a new card is registered with.
struct TCardRegistrationSettings
{
    bool enabled = false;
    QString cardTypeId;
    QString cardTypeType;
    QString wiegandFormatId;

    static TCardRegistrationSettings Read();
    void Write() const;
    // The card type as the setting keeps it: "id/type".
    static QString CardTypeKey(const QString &id, const QString &type);
};

// Whether the server has the card, and whose it is.
namespace CardServerState {
inline const QString Registered = QStringLiteral("registered");
inline const QString AlreadyOwn = QStringLiteral("already this user's");
inline const QString Taken = QStringLiteral("another user's");
inline const QString Refused = QStringLiteral("refused");
inline const QString Unreachable = QStringLiteral("unreachable");
} // namespace CardServerState

struct TCardRegistrationResult
{
    QString state;    // one of CardServerState
    QString sentence; // what happened, in plain words, with what to do
    QString ownerId;  // for a card that is another user's
    QString ownerName;

    // The card is the user's on the server.
    bool Done() const { return state == CardServerState::Registered || state == CardServerState::AlreadyOwn; }
    // Worth another try later: the server could not be asked, or refused.
    bool Retryable() const
    {
        return state == CardServerState::Refused || state == CardServerState::Unreachable;
    }
};

// Registers a card number on the server and adds it to the user's cards, keeping the cards the
// user has: a user update replaces the whole list, so the list is read first.
class TCardRegistration
{
public:
    TCardRegistration(TDM_BS2API &api, TCardRegistrationSettings settings);

    TCardRegistrationResult Register(const QString &userId, const QString &cardNumber);
    // The first sub-id after `subId` (going round the ten) whose card number the server does not
    // know; none when all ten are known. Throws Exception when the server cannot be asked.
    std::optional<int> FreshSubId(const QString &headerAndId, const TCardFormat &format, int subId);

private:
    TCardRegistrationResult Attempt(const QString &userId, const QString &cardNumber);
    // The server's card id of a new card; empty, with `result` set, when it is not registered.
    QString RegisterNew(const QString &cardNumber, TCardRegistrationResult &result);
    TCardRegistrationResult AddToUser(const QString &userId, const QString &cardId,
                                      const QString &cardNumber);
    QStringList KnownNumbers();

    TDM_BS2API &FApi;
    TCardRegistrationSettings FSettings;
};
