#include "CardStore.h"

#include <algorithm>

namespace bs2sim {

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
    std::lock_guard<std::mutex> lock(FMutex);
    return addLocked(number, wiegand, userId, userName);
}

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
    if (number.empty() || FNumbers.count(number))
        return std::nullopt;
    return addLocked(number, wiegand, {}, {});
}

std::string CardStore::pageAnswer(int offset, int limit) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    const std::size_t first = std::min(FCards.size(), std::size_t(std::max(offset, 0)));
    const std::size_t last = limit > 0 ? std::min(FCards.size(), first + std::size_t(limit)) : FCards.size();
    Json rows = Json::array();
    for (std::size_t index = first; index < last; ++index)
        rows.push_back(cardRow(FCards[index], true));
    Json answer;
    answer["CardCollection"] = {{"total", std::to_string(FCards.size())}, {"rows", std::move(rows)}};
    answer["Response"] = successEnvelope()["Response"];
    return answer.dump();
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
