/*
 * Builds a fixed set of devices, doors and event types, generates an access log over them and
 * answers queries as JSON text. The constructor fills the fixed tables, then generateEvents stores
 * events that refer to devices and people by index. A search or export goes through select, which
 * filters, orders and cuts the log, and a search then has eventRow resolve the indexes into names.
 * FMutex guards the devices, people, events and export counter; doors and event types do not
 * change after construction and are read without it. The private helpers select and eventRow
 * expect the lock to be held already.
 */
#include "DeviceSite.h"

#include "UserRecord.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <functional>
#include <tuple>

namespace bs2sim {

namespace {

// 2024-03-01 06:00 UTC, the first event of the log.
constexpr long long LogStart = 1709272800;
// The log position gives the time: the third event lies 2 * 420 = 840 seconds after the start, at
// 06:14.
constexpr int EventSpacingSeconds = 7 * 60;

// Formatting in UTC keeps the text independent of the host's time zone. The fraction is a
// constant, so LogStart becomes "2024-03-01T06:00:00.00Z".
std::string timeText(long long seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'.00Z'"))
        .toStdString();
}

std::optional<long long> secondsOf(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    QDateTime time =
        QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // Qt reads a text without an offset as local time. Relabelling it keeps the clock digits and
    // takes them as UTC, so "2024-03-01T06:00:00" means 1709272800 on any host. Texts with Z or an
    // offset are left as parsed.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toSecsSinceEpoch();
}

// The flags become the texts "true" and "false", and the position in the list is kept.
Json tnaKeys(std::initializer_list<std::pair<bool, const char *>> keys)
{
    Json list = Json::array();
    for (const auto &[enabled, label] : keys)
        list.push_back({{"enabled", enabled ? "true" : "false"}, {"label", label}});
    return list;
}

// Whether the list holds the value, given as a number or as its text.
bool listed(const Json &values, const std::string &value)
{
    for (const Json &entry : values)
        if ((entry.is_string() && entry.get<std::string>() == value) ||
            (entry.is_number_integer() && std::to_string(entry.get<long long>()) == value))
            return true;
    return false;
}

} // namespace

DeviceSite::DeviceSite()
{
    // The devices differ on purpose of coverage: zones with and without a half hour, one negative,
    // one with dst set, and a last one without version, lan and tna. Events hold indexes into this
    // list, so its length and order must not change once the log is generated.
    const Json version = {{"product_name", "BS2-OMPW"}, {"firmware", "1.9.0"}, {"kernel", "1.7.2"}};
    auto lan = [](const char *ip) { return Json{{"ip", ip}, {"port", "51211"}, {"dhcp", "false"}}; };
    FDevices = {
        {"541531001",
         "BioStation 2 Entrada",
         "10",
         "BioStation 2",
         2,
         0,
         0,
         false,
         version,
         lan("192.168.1.21"),
         {{"mode", "1"},
          {"required", "true"},
          {"fixed_code", "0"},
          {"tna_keys", tnaKeys({{true, "Entrada"}, {true, "Sortida"}, {false, "Pausa"}, {true, "Dinar"}})}}},
        {"541531002", "BioEntry W2 Moll", "13", "BioEntry W2", 3, 1, 0, true, version, lan("192.168.1.22"),
         nullptr},
        {"541531003",
         "FaceStation 2 Recepció",
         "14",
         "FaceStation 2",
         5,
         1,
         0,
         false,
         version,
         lan("192.168.1.23"),
         {{"mode", "2"}, {"required", "false"}, {"fixed_code", "3"}, {"tna_keys", tnaKeys({{true, "In"}})}}},
        {"541531004", "BioLite N2 Magatzem", "19", "BioLite N2", 1, 0, 1, false, version, lan("192.168.1.24"),
         nullptr},
        {"541531005", "BioStation A2 [OLD]", "4", "BioStation A2", 2, 0, 0, false, nullptr, nullptr, nullptr},
    };
    // Doors and event types are written only in this constructor, which is why their readers take
    // no lock. Code that changes them later would have to add one.
    FDoors = {{1, "Entrada principal"}, {2, "Moll de càrrega"}, {3, "Recepció"}};
    FEventTypes = Json::array();
    const std::tuple<int, const char *, const char *, bool> types[] = {
        {4096, "VERIFY_SUCCESS_ID_PIN", "1:1 authentication succeeded (ID + PIN)", false},
        {4097, "VERIFY_SUCCESS_ID_FINGERPRINT", "1:1 authentication succeeded (ID + fingerprint)", false},
        {4865, "IDENTIFY_SUCCESS_FINGERPRINT", "1:N authentication succeeded (fingerprint)", false},
        {4867, "IDENTIFY_SUCCESS_FACE", "1:N authentication succeeded (face)", false},
        {6400, "VERIFY_FAIL_ID", "1:1 authentication failed (ID)", true},
        {20736, "DOOR_OPEN_REQUEST_BY_EXIT_BUTTON", "Door opened by the exit button", true},
    };
    // The code is stored as text, and generateEvents turns it back into a number with std::stoi,
    // so it must stay numeric.
    for (const auto &[code, name, description, alert] : types)
        FEventTypes.push_back({{"code", std::to_string(code)},
                               {"name", name},
                               {"description", description},
                               {"alterable", "true"},
                               {"enable_alert", alert ? "true" : "false"}});
}

void DeviceSite::generateEvents(const std::vector<Person> &people, int count)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FPeople = people;
    if (FPeople.empty())
        FPeople.push_back({"1", "Administrator", "1", "All Users"});
    for (int index = 0; index < count; ++index) {
        Event event;
        event.id = index + 1;
        // Widening before the multiplication keeps a very long log from overflowing int.
        event.seconds = LogStart + (long long)index * EventSpacingSeconds;
        event.device = std::size_t(index) % FDevices.size();
        // With six event types the factor 7 moves on by one type per event: index 1 gives 7 % 6 =
        // 1, index 2 gives 14 % 6 = 2.
        event.eventType =
            std::stoi(FEventTypes[std::size_t(index * 7) % FEventTypes.size()]["code"].get<std::string>());
        // The factor 5 spreads neighbouring events over the list: with 300 people, indexes 0, 1
        // and 2 pick the people at 0, 5 and 10.
        event.person = std::size_t(index * 5) % FPeople.size();
        // Only devices that have T&A settings at this moment give a key, from 1 to 4; 0 means
        // none. Index 5 falls on the first device and gets 1 + 5 % 4 = 2.
        event.tnaKey = FDevices[event.device].tna.is_null() ? 0 : 1 + index % 4;
        FEvents.push_back(event);
    }
}

std::string DeviceSite::devicesAnswer() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    Json rows = Json::array();
    for (const Device &device : FDevices) {
        Json row = {{"id", device.id},
                    {"name", device.name},
                    {"device_type_id", {{"id", device.typeId}, {"name", device.typeName}}},
                    {"status", "1"},
                    {"device_group_id", {{"id", "1"}, {"name", "All Devices"}}}};
        // A part the device lacks is left out of the row instead of being written as null.
        if (!device.version.is_null())
            row["version"] = device.version;
        if (!device.lan.is_null())
            row["lan"] = device.lan;
        if (!device.tna.is_null())
            row["tna"] = device.tna;
        rows.push_back(row);
    }
    Json answer;
    answer["DeviceCollection"] = {{"total", std::to_string(rows.size())}, {"rows", rows}};
    answer["Response"] = successEnvelope()["Response"];
    return answer.dump();
}

std::optional<std::string> DeviceSite::deviceConfigAnswer(const std::string &deviceId) const
{
    // devicesAnswer takes FMutex itself, so this method must not hold it. Going through the
    // finished list keeps the row here identical to the one there.
    const Json devices = Json::parse(devicesAnswer());
    for (const Json &row : devices["DeviceCollection"]["rows"])
        if (row["id"] == deviceId) {
            Json answer;
            answer["Device"] = row;
            answer["Response"] = successEnvelope()["Response"];
            return answer.dump();
        }
    return std::nullopt;
}

bool DeviceSite::updateDevice(const std::string &deviceId, const Json &device)
{
    std::lock_guard<std::mutex> lock(FMutex);
    for (Device &stored : FDevices) {
        if (stored.id != deviceId)
            continue;
        // A member that is missing or of the wrong type is skipped, and the result is still true,
        // since that only tells whether the device exists.
        if (device.contains("name") && device["name"].is_string())
            stored.name = device["name"].get<std::string>();
        // The new settings replace the old ones whole; keys not sent are not merged in. Events
        // already in the log keep their T&A key.
        if (device.contains("tna") && device["tna"].is_object())
            stored.tna = toStoredForm(device["tna"]);
        return true;
    }
    return false;
}

std::string DeviceSite::doorsAnswer() const
{
    Json rows = Json::array();
    for (const auto &[id, name] : FDoors)
        rows.push_back({{"id", std::to_string(id)}, {"name", name}, {"door_group_id", {{"id", "1"}}}});
    Json answer;
    answer["DoorCollection"] = {{"total", std::to_string(rows.size())}, {"rows", rows}};
    answer["Response"] = successEnvelope()["Response"];
    // The answer is built with text values like the others and converted as a whole at the end.
    return toV2Text(answer.dump());
}

bool DeviceSite::hasDoor(int doorId) const
{
    return std::any_of(FDoors.begin(), FDoors.end(),
                       [doorId](const auto &door) { return door.first == doorId; });
}

std::string DeviceSite::eventTypesAnswer() const
{
    Json answer;
    answer["EventTypeCollection"] = {{"total", std::to_string(FEventTypes.size())}, {"rows", FEventTypes}};
    answer["Response"] = successEnvelope()["Response"];
    return answer.dump();
}

// The caller holds FMutex. The device is looked up at answer time, so a device renamed by
// updateDevice shows its new name in old events too.
Json DeviceSite::eventRow(const Event &event) const
{
    const Device &device = FDevices[event.device];
    const Person &person = FPeople[event.person];
    Json row = {{"id", std::to_string(event.id)},
                {"server_datetime", timeText(event.seconds + 1)},
                {"datetime", timeText(event.seconds)},
                {"index", std::to_string(event.id)},
                {"user_group_id", {{"id", person.groupId}, {"name", person.groupName}}},
                {"user_id", {{"user_id", person.userId}, {"name", person.name}}},
                {"device_id", {{"id", device.id}, {"name", device.name}}},
                {"event_type_id", {{"code", std::to_string(event.eventType)}}},
                {"is_dst", std::to_string(device.dst)},
                {"timezone",
                 {{"half", std::to_string(device.zoneHalf)},
                  {"hour", std::to_string(device.zoneHour)},
                  {"negative", device.zoneNegative ? "1" : "0"}}},
                {"hint", std::to_string(170927280000000000ll + event.id)}};
    if (event.tnaKey > 0)
        row["tna_key"] = std::to_string(event.tnaKey);
    return row;
}

// The caller must hold FMutex for this call and for as long as it uses the result, which points
// into FEvents. Conditions are combined with "and"; without conditions the whole log is selected.
// An empty vector means nothing matched, while no value means a bad query with the reason in
// error.
std::optional<std::vector<const DeviceSite::Event *>> DeviceSite::select(const Json &body,
                                                                         std::string &error) const
{
    const Json query = body.is_object() ? body.value("Query", Json()) : Json();
    if (!query.is_object()) {
        error = "The body must be {\"Query\": {\"limit\", \"conditions\", \"orders\"}}.";
        return std::nullopt;
    }
    const Json conditions = query.value("conditions", Json::array());
    std::vector<const Event *> events;
    for (const Event &event : FEvents)
        events.push_back(&event);
    for (const Json &condition : conditions) {
        const std::string column = condition.is_object() ? condition.value("column", "") : "";
        const std::optional<int> op =
            condition.is_object() ? integerValue(condition.value("operator", Json())) : std::nullopt;
        const Json values = condition.is_object() ? condition.value("values", Json()) : Json();
        if (!op || !values.is_array()) {
            error = "Every condition needs \"column\", \"operator\" and \"values\": " + condition.dump();
            return std::nullopt;
        }
        // The lambdas for devices and event types refer to locals of this iteration, so keep must
        // be used up before the next condition.
        std::function<bool(const Event &)> keep;
        if (column == "datetime" && (*op == 3 || *op == 5)) {
            const std::optional<long long> from = values.empty() ? std::nullopt : secondsOf(values[0]);
            const std::optional<long long> to = values.size() > 1 ? secondsOf(values[1]) : std::nullopt;
            // Operator 3 needs both times, operator 5 only the first.
            if (!from || (*op == 3 && !to)) {
                error = "The datetime condition needs ISO 8601 times: " + values.dump();
                return std::nullopt;
            }
            // Operator 3 includes both ends, operator 5 excludes its time. From 06:00:00 to
            // 06:14:00 operator 3 keeps the events 1, 2 and 3; operator 5 with 06:00:00 starts at
            // event 2.
            keep = [op, from, to](const Event &event) {
                return *op == 5 ? event.seconds > *from : event.seconds >= *from && event.seconds <= *to;
            };
        } else if (column == "device_id" && *op == 0) {
            // An empty "values" matches no device, so the result is empty rather than unfiltered.
            keep = [&](const Event &event) { return listed(values, FDevices[event.device].id); };
        } else if (column == "event_type_id" && *op == 2) {
            keep = [&](const Event &event) { return listed(values, std::to_string(event.eventType)); };
        } else {
            // Failing here keeps a client from taking an unfiltered log for a filtered one.
            error = "Condition not supported: " + condition.dump();
            return std::nullopt;
        }
        // The survivors keep their time order, which the reversal below relies on.
        events.erase(std::remove_if(events.begin(), events.end(), [&](const Event *e) { return !keep(*e); }),
                     events.end());
    }
    for (const Json &order : query.value("orders", Json::array()))
        if (order.is_object() && order.value("column", "") == "datetime" && order.value("descending", false))
            std::reverse(events.begin(), events.end());
    // The cut comes after the ordering, so a descending query with limit 10 over 240 events gives
    // the newest, ids 240 down to 231. A limit of 0, or none, returns all.
    const int limit = integerValue(query.value("limit", Json(0))).value_or(0);
    if (limit > 0 && events.size() > std::size_t(limit))
        events.resize(std::size_t(limit));
    return events;
}

std::optional<std::string> DeviceSite::searchEvents(const Json &body, std::string &error) const
{
    // Held until the rows are built, because select hands back pointers into the log.
    std::lock_guard<std::mutex> lock(FMutex);
    const std::optional<std::vector<const Event *>> events = select(body, error);
    if (!events)
        return std::nullopt;
    Json rows = Json::array();
    for (const Event *event : *events)
        rows.push_back(eventRow(*event));
    Json answer;
    answer["EventCollection"] = {{"rows", rows}};
    answer["Response"] = successEnvelope()["Response"];
    return answer.dump();
}

std::optional<std::string> DeviceSite::exportEvents(const Json &body, std::string &error) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    const std::optional<std::vector<const Event *>> events = select(body, error);
    if (!events)
        return std::nullopt;
    Json answer;
    // The counter rises only for a query that succeeds, under the lock; the first export is named
    // events_1.csv.
    answer["File"] = {{"uri", "download/events_" + std::to_string(++FExports) + ".csv"},
                      {"rows", std::to_string(events->size())}};
    answer["Response"] = successEnvelope()["Response"];
    return answer.dump();
}

} // namespace bs2sim
