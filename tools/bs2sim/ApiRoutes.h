#pragma once

#include "Bs2Simulator.h"
#include "CardStore.h"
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

// The server's resources: login and logout, users, v2 user search, custom fields, groups and cards.
class ApiRoutes
{
public:
    ApiRoutes(const Options &options, UserStore &store, CardStore &cards);

    Answer answer(const ApiRequest &request);

private:
    Answer login(const ApiRequest &request);
    Answer logout(const ApiRequest &request);
    Answer listUsers(const ApiRequest &request);
    Answer searchUsers(const ApiRequest &request);
    Answer getUser(const std::string &userId);
    Answer putUser(const std::string &userId, const ApiRequest &request);
    Answer addUser(const ApiRequest &request);
    Answer deleteUser(const ApiRequest &request);
    Answer listGroups(bool v2, const ApiRequest &request);
    Answer addGroup(const ApiRequest &request);
    Answer listCards(const ApiRequest &request);
    Answer registerCards(const ApiRequest &request);
    Answer storeResult(UserStore::Result result, const std::string &userId);

    const Options FOptions;
    UserStore &FStore;
    CardStore &FCards;
    Sessions FSessions;
};

} // namespace bs2sim
