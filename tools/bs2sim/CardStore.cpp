/*
 * Keeps the cards in one vector and turns them into the JSON texts the simulator answers with. The
 * public methods of the store take FMutex on entry and work on FCards, while FNumbers repeats the
 * card numbers as a set for the duplicate check. A card belongs to a user exactly while its userId
 * is filled, and cardRow derives the assignment fields from that. The free functions at the end
 * use fixed tables and need no lock. cardRowFault judges only the form of a row; a number that is
 * already taken comes to light in registerCard.
 */
#include "CardStore.h"

#include <algorithm>

namespace bs2sim {

// Ids and flags are written as strings, so a client sees "true" and "1" rather than JSON booleans
// and numbers. A free card has no "user_id" member at all, even when withUser is set.
Json cardRow(const Card &card, bool withUser)
{
    const char *typeId = card.wiegand ? "1" : "0";
    Json row = {
        {"id", std::to_string(card.id)},
        {"card_id", card.number},
        {"display_card_id", card.number},
        {"status", "0"},
        {"is_blocked", "false"},
        {"is_assigned", card.userId.empty() ? "false" : "true"},
        {"mobile_card", "false"},
        {"card_type", {{"id", typeId}, {"name", card.wiegand ? "Wiegand" : "CSN"}, {"type", typeId}}}};
    if (withUser && !card.userId.empty())
        row["user_id"] = {{"user_id", card.userId}, {"name", card.userName}};
    return row;
}

const Card &CardStore::add(const std::string &number, bool wiegand, const std::string &userId,
                           const std::string &userName)
{
    // Unlike registerCard this does not look for a duplicate number.
    std::lock_guard<std::mutex> lock(FMutex);
    return addLocked(number, wiegand, userId, userName);
}

// The caller must hold FMutex, which is not recursive, so locking here again would hang. The id is
// the count before the insertion plus one: the first card gets 1. Cards are never removed, so ids
// stay unique.
Card &CardStore::addLocked(const std::string &number, bool wiegand, const std::string &userId,
                           const std::string &userName)
{
    FNumbers.insert(number);
    FCards.push_back({int(FCards.size()) + 1, number, wiegand, userId, userName});
    return FCards.back();
}

std::optional<Card> CardStore::registerCard(const std::string &number, bool wiegand)
{
    std::lock_guard<std::mutex> lock(FMutex);
    // An empty number is refused in the same way as one already registered.
    if (number.empty() || FNumbers.count(number))
        return std::nullopt;
    return addLocked(number, wiegand, {}, {});
}

std::string CardStore::pageAnswer(int offset, int limit) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    // Both ends are clamped to the list. With 300 cards, offset 290 and limit 20 give the indexes
    // 290 to 299; offset 400 gives no rows, yet "total" still says 300. A negative offset counts
    // as 0.
    const std::size_t first = std::min(FCards.size(), std::size_t(std::max(offset, 0)));
    const std::size_t last = limit > 0 ? std::min(FCards.size(), first + std::size_t(limit)) : FCards.size();
    Json rows = Json::array();
    for (std::size_t index = first; index < last; ++index)
        rows.push_back(cardRow(FCards[index], true));
    Json answer;
    answer["CardCollection"] = {{"total", std::to_string(FCards.size())}, {"rows", std::move(rows)}};
    // Json keeps its members in insertion order, so setting "Response" last puts it at the end of
    // the text.
    answer["Response"] = successEnvelope()["Response"];
    return answer.dump();
}

std::optional<Json> CardStore::assign(const std::string &userId, const std::string &userName,
                                      const std::vector<std::string> &cardIds, std::string &error)
{
    std::lock_guard<std::mutex> lock(FMutex);
    // The ids are all checked before a card is changed, so a failure leaves the store as it was.
    // The pointers stay valid because FCards does not grow while the lock is held.
    std::vector<Card *> wanted;
    for (const std::string &id : cardIds) {
        const auto found = std::find_if(FCards.begin(), FCards.end(),
                                        [&id](const Card &card) { return std::to_string(card.id) == id; });
        if (found == FCards.end()) {
            error = "The card with the id " + id + " does not exist.";
            return std::nullopt;
        }
        // A card the user already holds passes, so an update may repeat the current cards.
        if (!found->userId.empty() && found->userId != userId) {
            error = "The card " + found->number + " is assigned to the user " + found->userId + ".";
            return std::nullopt;
        }
        wanted.push_back(&*found);
    }
    // This must come before the loop below, which would otherwise have its new assignments wiped.
    // An empty cardIds frees all the user's cards and answers an empty array, not a failure.
    for (Card &card : FCards)
        if (card.userId == userId)
            card.userId.clear(), card.userName.clear();
    Json rows = Json::array();
    for (Card *card : wanted) {
        card->userId = userId;
        card->userName = userName;
        rows.push_back(cardRow(*card, false));
    }
    return rows;
}

namespace {

// The card types the site registers, as id, name and type.
const char *const CardTypes[][3] = {{"0", "CSN", "0"}, {"1", "Wiegand", "1"}};

// A missing member and one that is not a string both give "", so the number 1 is not accepted
// where the text "1" is wanted.
std::string textMember(const Json &object, const char *name)
{
    const auto member = object.find(name);
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

} // namespace

std::string cardTypesAnswer()
{
    Json rows = Json::array();
    for (const auto &type : CardTypes)
        rows.push_back({{"id", type[0]}, {"name", type[1]}, {"type", type[2]}});
    Json answer;
    answer["CardTypeCollection"] = {{"total", std::to_string(rows.size())}, {"rows", rows}};
    answer["Response"] = successEnvelope()["Response"];
    return answer.dump();
}

// The checks run in order and the first that fails gives the text, so a row with two faults
// reports only the earlier one.
std::string cardRowFault(const Json &row)
{
    if (!row.is_object())
        return "A card row must be an object.";
    const std::string number = textMember(row, "card_id");
    // The empty case needs its own test, since a search for a non-digit in "" finds nothing.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return "\"card_id\" must be the card number in decimal digits, as a string.";
    if (textMember(row, "display_card_id") != number)
        return "\"display_card_id\" must be the card number, as \"card_id\".";
    const Json type = row.value("card_type", Json());
    const bool typeKnown =
        type.is_object() &&
        std::any_of(std::begin(CardTypes), std::end(CardTypes), [&type](const auto &known) {
            // The name is not compared; id and type must both match the same entry.
            return textMember(type, "id") == known[0] && textMember(type, "type") == known[2];
        });
    if (!typeKnown)
        return "\"card_type\" must name a card type of the server by its \"id\" and \"type\", as strings.";
    const auto deleted = row.find("idDel");
    // The member must be present and a JSON boolean; the text "false" is refused.
    if (deleted == row.end() || !deleted->is_boolean() || deleted->get<bool>())
        return "\"idDel\" must be false.";
    const Json format = row.value("wiegand_format_id", Json());
    if (!format.is_object() || !knownWiegandFormat(textMember(format, "id")))
        return "\"wiegand_format_id\" must name a Wiegand format of the server by its \"id\", as a string.";
    return std::string();
}

// These ids must agree with the rows and the fixed total in wiegandFormatsAnswer.
bool knownWiegandFormat(const std::string &id)
{
    return id == "0" || id == "1";
}

std::string wiegandFormatsAnswer()
{
    Json answer;
    answer["WiegandFormatCollection"] = {{"total", "2"},
                                         {"rows",
                                          {{{"id", "0"},
                                            {"name", "26 bit SIA Standard-H10301"},
                                            {"description", "Facility code and card number"},
                                            {"length", "26"}},
                                           {{"id", "1"},
                                            {"name", "HID 37 bit-H10302"},
                                            {"description", "Card number only"},
                                            {"length", "37"}}}}};
    answer["Response"] = successEnvelope()["Response"];
    return answer.dump();
}

} // namespace bs2sim
