#pragma once

#include "Envelope.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace bs2sim {

struct Card
{
    int id = 0;
    std::string number; // "card_id", also shown as "display_card_id"
    bool wiegand = false;
    std::string userId, userName; // empty while the card is not assigned
};

// The card as the server writes it; `withUser` adds the "user_id" reference of the card list.
Json cardRow(const Card &card, bool withUser);

// The site's cards, thread-safe: those of the generated users and those registered later.
class CardStore
{
public:
    const Card &add(const std::string &number, bool wiegand, const std::string &userId,
                    const std::string &userName);
    // A new unassigned card; none when the number is already registered.
    std::optional<Card> registerCard(const std::string &number, bool wiegand);
    // {"CardCollection": {"total", "rows"}} for the cards from `offset` on (limit 0 = all).
    std::string pageAnswer(int offset, int limit) const;
    // Makes the cards of these ids the user's and the user's other cards free again, as a user update
    // that sends "cards" does; answers the user's card rows, or none with the reason in `error` when
    // an id is unknown or another user's card.
    std::optional<Json> assign(const std::string &userId, const std::string &userName,
                               const std::vector<std::string> &cardIds, std::string &error);

private:
    Card &addLocked(const std::string &number, bool wiegand, const std::string &userId,
                    const std::string &userName);

    mutable std::mutex FMutex;
    std::vector<Card> FCards;
    std::unordered_set<std::string> FNumbers;
};

// The Wiegand formats the site knows.
std::string wiegandFormatsAnswer();
bool knownWiegandFormat(const std::string &id);
// The card types the site registers: {"CardTypeCollection": {"total", "rows": [{"id", "name", "type"}]}}.
std::string cardTypesAnswer();
// Why a row of a card registration would not be taken by the server; empty when it would.
std::string cardRowFault(const Json &row);

} // namespace bs2sim
