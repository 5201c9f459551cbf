#pragma once

#include "Envelope.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bs2sim {

// A user who leaves events in the access log.
struct Person
{
    std::string userId, name, groupId, groupName;
};

// The site's devices (with time zones and T&A keys), doors, event types and access log,
// answered in the server's forms. Thread-safe.
class DeviceSite
{
public:
    DeviceSite();

    // Fills the log with `count` events of these people, every few minutes from a fixed start.
    void generateEvents(const std::vector<Person> &people, int count);

    std::string devicesAnswer() const;
    std::optional<std::string> deviceConfigAnswer(const std::string &deviceId) const;
    // Takes the members "name" and "tna" of {"Device": {...}}; false when the device is unknown.
    bool updateDevice(const std::string &deviceId, const Json &device);
    std::string doorsAnswer() const; // the v2 form, with JSON numbers
    bool hasDoor(int doorId) const;
    std::string eventTypesAnswer() const;
    // {"EventCollection": {"rows"}} for a {"Query"} body, or nothing with `error` set.
    std::optional<std::string> searchEvents(const Json &body, std::string &error) const;
    std::optional<std::string> exportEvents(const Json &body, std::string &error) const;

private:
    struct Device
    {
        std::string id, name, typeId, typeName;
        int zoneHour = 0, zoneHalf = 0, dst = 0;
        bool zoneNegative = false;
        Json version, lan, tna; // null when the device has none
    };
    struct Event
    {
        int id = 0;
        long long seconds = 0; // since 1970, UTC
        std::size_t device = 0;
        int eventType = 0;
        std::size_t person = 0;
        int tnaKey = 0;
    };

    std::optional<std::vector<const Event *>> select(const Json &body, std::string &error) const;
    Json eventRow(const Event &event) const;

    mutable std::mutex FMutex;
    std::vector<Device> FDevices;
    std::vector<std::pair<int, std::string>> FDoors;
    Json FEventTypes;
    std::vector<Person> FPeople;
    std::vector<Event> FEvents; // in time order
    mutable int FExports = 0;
};

} // namespace bs2sim
