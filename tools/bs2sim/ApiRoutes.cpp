/*
 * Turns each decoded API request into an Answer: it picks a handler by method and path, checks the
 * JSON body or query, and passes the work to the user, card and device stores held by reference. A
 * login must come first, because it opens the session id that the other routes look for; the T&A
 * answer is separate and checks no session. Handlers share one pattern, in which unusable input
 * ends early with a 400 and a store's refusal becomes an error answer. The open session ids are
 * the state kept here, behind their own mutex, since requests arrive on several pool threads.
 */
#include "ApiRoutes.h"

#include "UserGenerator.h"
#include "UserRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bs2sim {

namespace {

const char *const UsersPrefix = "users/";

Answer loginRequired()
{
    return failureAnswer(401, Code::LoginRequired, "Login required.");
}

Answer badRequest(const std::string &message)
{
    return failureAnswer(400, Code::BadRequest, message);
}

// Gives no value both for a missing member and for one that integerValue cannot read, so callers
// that must tell the two apart cannot use it.
std::optional<int> integerMember(const Json &object, const char *name)
{
    const auto member = object.find(name);
    return member == object.end() ? std::nullopt : integerValue(*member);
}

// A member of another kind counts as missing: {"name": 5} gives an empty string, not "5". Callers
// rely on this to refuse a wrong kind and an absent member with one emptiness check.
std::string stringMember(const Json &object, const char *name)
{
    const auto member = object.find(name);
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// An absent parameter and one sent without a value both come back empty. If the name is repeated,
// only one of its values is seen.
std::string queryValue(const ApiRequest &request, const char *name)
{
    const auto found = request.query.find(name);
    return found == request.query.end() ? std::string() : found->second;
}

Json groupRow(const GroupTree &tree, const UserGroup &group)
{
    Json row = groupReference(group);
    // Sent as text, like the ids and totals in the other answers built here.
    row["depth"] = std::to_string(tree.depth(group.id));
    // A group whose parent is not in the tree gets no "parent_id" member at all, rather than a
    // null one.
    if (const UserGroup *parent = tree.find(group.parentId))
        row["parent_id"] = groupReference(*parent);
    return row;
}

} // namespace

std::string Sessions::open()
{
    // The lock covers the generator as well as the set, because each call of FRandom changes its
    // state and two logins may run at once.
    std::lock_guard<std::mutex> lock(FMutex);
    // Two 64-bit numbers of 16 hex digits each make 32 characters, and the terminating zero is the
    // 33rd.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(FRandom()),
                  static_cast<unsigned long long>(FRandom()));
    FOpen.insert(text);
    return text;
}

bool Sessions::isOpen(const std::string &sessionId) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    // An empty id is never in the set, because open() only inserts 32-character texts. A request
    // without a session header is therefore refused like one with a closed session.
    return FOpen.count(sessionId) != 0;
}

void Sessions::close(const std::string &sessionId)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FOpen.erase(sessionId);
}

// The options are copied, but the stores are kept as references and must outlive this object.
// Simulator::Impl ensures that by declaring them before its routes.
ApiRoutes::ApiRoutes(const Options &options, UserStore &store, CardStore &cards, DeviceSite &site)
    : FOptions(options), FStore(store), FCards(cards), FSite(site)
{}

Answer ApiRoutes::answer(const ApiRequest &request)
{
    const std::string &method = request.method;
    const std::string &path = request.path;
    // Login is matched before the session check, as no client could obtain a session otherwise.
    // Below that check even an unknown path gives 401 to a client without a session, and 404 only
    // to one that is logged in.
    if (method == "POST" && path == "login")
        return login(request);
    if (!FSessions.isOpen(request.sessionId))
        return loginRequired();

    if (method == "POST" && path == "logout")
        return logout(request);
    if (path == "users") {
        if (method == "GET")
            return listUsers(request);
        if (method == "POST")
            return addUser(request);
        if (method == "DELETE")
            return deleteUser(request);
    }
    // Everything after the prefix is the user id, so "users/7" gives "7", and a further slash
    // would be part of the id. The plain path "users" is too short to match. Methods other than
    // GET and PUT fall through to the 404 at the end.
    if (path.compare(0, std::string(UsersPrefix).size(), UsersPrefix) == 0) {
        const std::string userId = path.substr(std::string(UsersPrefix).size());
        if (method == "GET")
            return getUser(userId);
        if (method == "PUT")
            return putUser(userId, request);
    }
    if (method == "POST" && path == "v2/users/search")
        return searchUsers(request);
    if (method == "GET" && path == "setting/custom_fields")
        return textAnswer(200, FStore.customFieldsAnswer());
    if (method == "GET" && path == "user_groups")
        return listGroups(false, request);
    if (method == "POST" && path == "user_groups")
        return addGroup(request);
    if (method == "POST" && path == "v2/user_groups/search")
        return listGroups(true, request);
    if (method == "GET" && path == "cards")
        return listCards(request);
    if (method == "POST" && path == "cards")
        return registerCards(request);
    if (method == "GET" && path == "cards/wiegand_formats")
        return textAnswer(200, wiegandFormatsAnswer());
    if (method == "GET" && path == "cards/types")
        return textAnswer(200, cardTypesAnswer());
    // The whole device subtree is handed over, including its own 404 answers, so no later route
    // can match a path below "devices/".
    if (path == "devices" || path.compare(0, 8, "devices/") == 0)
        return deviceResource(request);
    if (method == "POST" && path == "v2/doors/search")
        return textAnswer(200, FSite.doorsAnswer());
    if (method == "POST" && path == "doors/open")
        return openDoors(request);
    if (method == "GET" && path == "event_types")
        return textAnswer(200, FSite.eventTypesAnswer());
    if (method == "POST" && (path == "events/search" || path == "events/export"))
        return eventQuery(request, path == "events/export");
    // Also reached by a known path with a method it has no route for, such as DELETE on "cards";
    // there is no separate 405 answer.
    return failureAnswer(404, Code::NotFound, "Resource not found: " + method + " /api/" + path + ".");
}

Answer ApiRoutes::deviceResource(const ApiRequest &request)
{
    const std::string &path = request.path;
    if (request.method == "GET" && path == "devices")
        return textAnswer(200, FSite.devicesAnswer());
    // The length test is needed because "devices" has only 7 characters and substr(8) would throw
    // on it. For "devices/12/config" the rest is "12/config", the slash is at 2, the device id is
    // "12" and the remainder compared below is "/config".
    const std::string rest = path.size() > 8 ? path.substr(8) : std::string();
    const std::size_t slash = rest.find('/');
    // Without a slash the position is npos, and substr then takes the whole rest as the id.
    const std::string deviceId = rest.substr(0, slash);
    const std::string notFound = "Device not found: " + deviceId + ".";
    if (request.method == "GET" && slash != std::string::npos && rest.substr(slash) == "/config") {
        const std::optional<std::string> config = FSite.deviceConfigAnswer(deviceId);
        return config ? textAnswer(200, *config) : failureAnswer(404, Code::NotFound, notFound);
    }
    if (request.method == "PUT" && slash == std::string::npos && !deviceId.empty()) {
        // With exceptions switched off, malformed text gives a discarded value, which is not an
        // object and so gets the same 400 as a body of the wrong shape. The other handlers parse
        // in this way too.
        const Json body = Json::parse(request.body, nullptr, false);
        // The order of the tests matters: reading a missing key of a const Json with [] is
        // undefined, so contains() has to come first.
        if (!body.is_object() || !body.contains("Device") || !body["Device"].is_object())
            return badRequest("The body must be {\"Device\": {...}}.");
        return FSite.updateDevice(deviceId, body["Device"]) ? successAnswer(Json::object())
                                                            : failureAnswer(404, Code::NotFound, notFound);
    }
    return failureAnswer(404, Code::NotFound,
                         "Resource not found: " + request.method + " /api/" + path + ".");
}

Answer ApiRoutes::openDoors(const ApiRequest &request)
{
    const Json body = Json::parse(request.body, nullptr, false);
    // value() throws when called on anything but an object, hence the is_object() test at each
    // level. A wrong kind anywhere becomes null and ends in the one 400 below.
    const Json collection = body.is_object() ? body.value("DoorCollection", Json()) : Json();
    const Json rows = collection.is_object() ? collection.value("rows", Json()) : Json();
    if (!rows.is_array() || rows.empty())
        return badRequest("The body must be {\"DoorCollection\": {\"total\", \"rows\": [{\"id\"}]}}.");
    // One unknown door refuses the whole request, and the message quotes the row as it was sent.
    for (const Json &row : rows) {
        const std::optional<int> id = row.is_object() ? integerMember(row, "id") : std::nullopt;
        if (!id || !FSite.hasDoor(*id))
            return failureAnswer(404, Code::NotFound, "Door not found: " + row.dump() + ".");
    }
    return successAnswer(Json::object());
}

Answer ApiRoutes::eventQuery(const ApiRequest &request, bool exportFile)
{
    // The parsed body is passed on unchecked, so the site receives a discarded value for malformed
    // text. It reports a refusal by giving no answer, and its error text then goes into the 400.
    const Json body = Json::parse(request.body, nullptr, false);
    std::string error;
    const std::optional<std::string> answer =
        exportFile ? FSite.exportEvents(body, error) : FSite.searchEvents(body, error);
    return answer ? textAnswer(200, *answer) : badRequest(error);
}

Answer ApiRoutes::tnaAnswer(const ApiRequest &request)
{
    Json answer;
    // The last argument of parse makes it accept comments in the JSON.
    answer["Request"] = {{"method", request.method},
                         {"path", request.path},
                         {"body", Json::parse(request.body, nullptr, false, true)}};
    // A body that is not JSON is echoed as a plain string: a=1 comes back as "body": "a=1".
    if (answer["Request"]["body"].is_discarded())
        answer["Request"]["body"] = request.body;
    return successAnswer(answer);
}

Answer ApiRoutes::login(const ApiRequest &request)
{
    const Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("User") || !body["User"].is_object())
        return badRequest("The login body must be {\"User\": {\"login_id\", \"password\"}}.");
    const Json &user = body["User"];
    if (stringMember(user, "login_id") != FOptions.adminLogin ||
        stringMember(user, "password") != FOptions.adminPassword)
        return failureAnswer(401, Code::LoginFailed, "Login failed: the login id or the password is wrong.");

    Json answer;
    // This profile is put together from constants and options; no user record is read. It needs a
    // group with id 1 in the tree, because the pointer found is used directly.
    answer["User"] = {{"user_id", "1"},
                      {"name", UserGenerator::AdministratorName},
                      {"login_id", FOptions.adminLogin},
                      {"user_group_id", groupReference(*FStore.groups().find(1))},
                      {"permission", {{"id", "1"}, {"name", "Administrator"}}},
                      {"password_exists", "true"}};
    Answer result = successAnswer(answer);
    // The session is opened only after the credentials matched. The client gets its id in this
    // header and sends it back under the same name.
    result.headers.emplace_back("bs-session-id", FSessions.open());
    return result;
}

Answer ApiRoutes::logout(const ApiRequest &request)
{
    FSessions.close(request.sessionId);
    return successAnswer(Json::object());
}

Answer ApiRoutes::listUsers(const ApiRequest &request)
{
    ListQuery query;
    for (const auto &[name, value] : request.query) {
        if (name != "limit" && name != "offset" && name != "group_id")
            continue;
        // The number is written straight into the chosen field of the query. For "group_id",
        // emplace() first creates the value to write to, so groupId stays empty, meaning no group
        // was asked for, unless the parameter was sent.
        const std::optional<int> number = integerText(value);
        if (!number)
            return badRequest("The query parameter \"" + name + "\" must be a number.");
        (name == "limit" ? query.limit : name == "offset" ? query.offset : query.groupId.emplace()) = *number;
    }
    query.orderBy = queryValue(request, "order_by");
    query.searchText = queryValue(request, "search_text");
    // The store's body is passed on as it is, in shared pieces; textAnswer would need the whole
    // list as one string.
    return Answer{200, FStore.listAnswer(query), {}};
}

Answer ApiRoutes::searchUsers(const ApiRequest &request)
{
    const Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object())
        return badRequest("The search body must be a JSON object.");
    ListQuery query;
    query.v2 = true;
    // Unlike in listUsers, a limit or offset that is missing or unreadable counts as 0 here and is
    // not refused.
    query.limit = integerMember(body, "limit").value_or(0);
    query.offset = integerMember(body, "offset").value_or(0);
    query.groupId = integerMember(body, "user_group_id");
    query.searchText = stringMember(body, "search_text");
    query.orderBy = stringMember(body, "order_by");
    return Answer{200, FStore.listAnswer(query), {}};
}

Answer ApiRoutes::getUser(const std::string &userId)
{
    const std::optional<std::string> record = FStore.userRecord(userId);
    if (!record)
        return storeResult(UserStore::Result::NotFound, userId);
    // The stored text is spliced in without parsing it. Dropping the first brace of the envelope
    // leaves "Response":{...}}, whose last brace closes the outer object:
    // {"User":{...},"Response":{...}}.
    return textAnswer(200, "{\"User\":" + *record + "," + successEnvelope().dump().substr(1));
}

Answer ApiRoutes::putUser(const std::string &userId, const ApiRequest &request)
{
    const Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("User") || !body["User"].is_object())
        return badRequest("The body must be {\"User\": {...}}.");
    // A copy, because assignCards replaces its "cards" member. That has to happen before the
    // update, so that the store gets the full card rows and not the bare ids from the client.
    Json user = body["User"];
    if (user.contains("cards"))
        if (const std::optional<Answer> refused = assignCards(userId, user))
            return *refused;
    return storeResult(FStore.update(userId, user), userId);
}

std::optional<Answer> ApiRoutes::assignCards(const std::string &userId, Json &user)
{
    // As the server does: the cards sent become the user's whole list, each named by its id.
    const Json &cards = user["cards"];
    const std::optional<std::string> record = FStore.userRecord(userId);
    if (!record)
        return storeResult(UserStore::Result::NotFound, userId);
    std::vector<std::string> ids;
    // Anything but an array is looped over as an empty one and refused after the loop. The ids are
    // all collected before assign() is called, so a bad entry leaves the cards untouched.
    for (const Json &card : cards.is_array() ? cards : Json::array()) {
        const std::string id = card.is_object() ? stringMember(card, "id") : std::string();
        if (id.empty())
            return badRequest("Each of \"cards\" must be {\"id\": the card's id as a string}.");
        ids.push_back(id);
    }
    if (!cards.is_array())
        return badRequest("\"cards\" must be an array of {\"id\"}.");
    std::string error;
    // The name comes from the stored record, not from the update, so a name changed in the same
    // request is not the one passed here.
    const std::optional<Json> rows =
        FCards.assign(userId, stringMember(Json::parse(*record), "name"), ids, error);
    if (!rows)
        return badRequest(error);
    // "cards" above refers to this same member, so it must not be read as the client's list after
    // this line.
    user["cards"] = *rows;
    return std::nullopt;
}

Answer ApiRoutes::addUser(const ApiRequest &request)
{
    const Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("User"))
        return badRequest("The body must be {\"User\": {...}}.");
    const Json &user = body["User"];
    // The store judges the record, even one that is not an object. The id taken here only serves
    // the message of a conflict or a missing user.
    return storeResult(FStore.insert(user), user.is_object() ? stringMember(user, "user_id") : std::string());
}

Answer ApiRoutes::deleteUser(const ApiRequest &request)
{
    const std::string userId = queryValue(request, "id");
    if (userId.empty())
        return badRequest("Give the user to delete as ?id=<user id>.");
    return storeResult(FStore.remove(userId), userId);
}

Answer ApiRoutes::storeResult(UserStore::Result result, const std::string &userId)
{
    switch (result) {
    case UserStore::Result::Ok:
        return successAnswer(Json::object());
    case UserStore::Result::NotFound:
        return failureAnswer(404, Code::NotFound, "User not found: " + userId + ".");
    case UserStore::Result::Exists:
        return failureAnswer(409, Code::Conflict, "A user with the id " + userId + " already exists.");
    case UserStore::Result::UnknownGroup:
        return badRequest("The user group does not exist.");
    case UserStore::Result::Invalid:
        // Leaves the switch for the general 400 below, which also ends the function for a value
        // that has no case.
        break;
    }
    return badRequest("The user record is not valid: it needs a \"user_id\" and members of the right kind.");
}

Answer ApiRoutes::listGroups(bool v2, const ApiRequest &request)
{
    const GroupTree &tree = FStore.groups();
    // Stays null for the plain GET, which the filter below reads as "list every group".
    Json wanted;
    if (v2) {
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object())
            return badRequest("The search body must be a JSON object.");
        wanted = body.value("user_group_id_list", Json());
    }
    Json rows = Json::array();
    for (const UserGroup &group : tree.groups()) {
        // No list, a value that is not an array and an empty array all select every group. Ids
        // match as text or as number, so ["2", 3] selects groups 2 and 3, and ids of no group are
        // ignored.
        const bool listed =
            !wanted.is_array() || wanted.empty() ||
            std::find(wanted.begin(), wanted.end(), Json(std::to_string(group.id))) != wanted.end() ||
            std::find(wanted.begin(), wanted.end(), Json(group.id)) != wanted.end();
        if (listed)
            rows.push_back(groupRow(tree, group));
    }
    Json answer;
    answer["UserGroupCollection"] = {{"total", std::to_string(rows.size())}, {"rows", rows}};
    if (!v2)
        return successAnswer(answer);
    // The envelope is added by hand because the v2 text is made from the finished answer, so that
    // the conversion covers the envelope too.
    answer["Response"] = successEnvelope()["Response"];
    return textAnswer(200, toV2Text(answer.dump()));
}

Answer ApiRoutes::addGroup(const ApiRequest &request)
{
    const Json body = Json::parse(request.body, nullptr, false);
    const Json group = body.is_object() ? body.value("UserGroup", Json()) : Json();
    const Json parent = group.is_object() ? group.value("parent_id", Json()) : Json();
    // The parent must be an object: {"parent_id": {"id": 1}} is read, while a bare "parent_id": 1
    // is refused.
    const std::optional<int> parentId = parent.is_object() ? integerMember(parent, "id") : std::nullopt;
    if (!parentId || stringMember(group, "name").empty())
        return badRequest("The body must be {\"UserGroup\": {\"parent_id\": {\"id\"}, \"name\"}}.");
    const std::optional<UserGroup> added = FStore.groups().add(stringMember(group, "name"), *parentId);
    if (!added)
        return badRequest("The parent group " + std::to_string(*parentId) + " does not exist.");
    Json answer;
    answer["UserGroup"] = groupReference(*added);
    return successAnswer(answer);
}

Answer ApiRoutes::listCards(const ApiRequest &request)
{
    // Both stay 0 when they are not sent; other query parameters are ignored.
    int offset = 0, limit = 0;
    for (const auto &[name, value] : request.query) {
        if (name != "offset" && name != "limit")
            continue;
        const std::optional<int> number = integerText(value);
        if (!number)
            return badRequest("The query parameter \"" + name + "\" must be a number.");
        (name == "offset" ? offset : limit) = *number;
    }
    return textAnswer(200, FCards.pageAnswer(offset, limit));
}

Answer ApiRoutes::registerCards(const ApiRequest &request)
{
    const Json body = Json::parse(request.body, nullptr, false);
    const Json collection = body.is_object() ? body.value("CardCollection", Json()) : Json();
    const Json rows = collection.is_object() ? collection.value("rows", Json()) : Json();
    if (!rows.is_array() || rows.empty())
        return badRequest("The body must be {\"CardCollection\": {\"rows\": [...]}} with one card or more.");
    Json registered = Json::array();
    // All rows are checked before the first is registered, so a malformed last row cannot leave
    // the ones before it in the store. An empty fault text means the row is usable.
    for (const Json &row : rows)
        if (const std::string fault = cardRowFault(row); !fault.empty())
            return badRequest(fault);
    for (const Json &row : rows) {
        const std::string number = stringMember(row, "card_id");
        const Json type = row.value("card_type", Json());
        // A row without a "card_type" object, or with an id that cannot be read as a number, is
        // registered as not wiegand, since an empty optional never equals 1.
        const bool wiegand = type.is_object() && integerValue(type.value("id", Json())) == 1;
        const std::optional<Card> card = FCards.registerCard(number, wiegand);
        if (!card)
            return failureAnswer(409, Code::Conflict,
                                 "The card \"" + number + "\" is empty or already registered.");
        registered.push_back(cardRow(*card, false));
    }
    Json answer;
    answer["CardCollection"] = {{"total", std::to_string(registered.size())}, {"rows", registered}};
    return successAnswer(answer);
}

} // namespace bs2sim
