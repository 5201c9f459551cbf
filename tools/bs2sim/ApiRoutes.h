#pragma once

#include "Bs2Simulator.h"
#include "CardStore.h"
#include "DeviceSite.h"
#include "Envelope.h"
#include "UserStore.h"

#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>

namespace bs2sim {

// The session ids handed out by logins.
class Sessions
{
public:
    std::string open();
    bool isOpen(const std::string &sessionId) const;
    void close(const std::string &sessionId);

private:
    mutable std::mutex FMutex;
    std::set<std::string> FOpen;
    std::mt19937_64 FRandom{std::random_device{}()};
};

// One request as the routes see it: the path after "/api/" (decoded), its query and body.
struct ApiRequest
{
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> query;
    std::string body;
    std::string sessionId;
};

// The server's resources: login and logout, users, v2 user search, custom fields, groups, cards,
// events, doors, devices, event types, and the T&A service below "/tna/".
class ApiRoutes
{
public:
    ApiRoutes(const Options &options, UserStore &store, CardStore &cards, DeviceSite &site);

    Answer answer(const ApiRequest &request);
    // The T&A service, which sends no session: it names the request it was given.
    Answer tnaAnswer(const ApiRequest &request);

private:
    Answer login(const ApiRequest &request);
    Answer logout(const ApiRequest &request);
    Answer listUsers(const ApiRequest &request);
    Answer searchUsers(const ApiRequest &request);
    Answer getUser(const std::string &userId);
    Answer putUser(const std::string &userId, const ApiRequest &request);
    // Replaces the "cards" of a user update by the card rows the server keeps; an answer when refused.
    std::optional<Answer> assignCards(const std::string &userId, Json &user);
    Answer addUser(const ApiRequest &request);
    Answer deleteUser(const ApiRequest &request);
    Answer listGroups(bool v2, const ApiRequest &request);
    Answer addGroup(const ApiRequest &request);
    Answer listCards(const ApiRequest &request);
    Answer registerCards(const ApiRequest &request);
    Answer storeResult(UserStore::Result result, const std::string &userId);
    Answer deviceResource(const ApiRequest &request);
    Answer openDoors(const ApiRequest &request);
    Answer eventQuery(const ApiRequest &request, bool exportFile);

    const Options FOptions;
    UserStore &FStore;
    CardStore &FCards;
    DeviceSite &FSite;
    Sessions FSessions;
};

} // namespace bs2sim
