/*
 * Runs the event, door, device, format and T&A calls of TDM_BS2API against a simulated server, and
 * checks both sides of each exchange. A test makes a call through api, compares the request that
 * sim recorded with the exact path and JSON body, then checks the objects filled from the answer.
 * Scripted answers and faults replace the simulator's own replies where a failure is wanted, and
 * FailureOf turns the failure into its message. The MarcatgeRecord tests need no server: they
 * check time zones, hints and time comparison on single events, with the computer's zone fixed by
 * TStJohnsTime where local time matters.
 */
#include "JsonFixture.h"
#include "SimulatorFixture.h"
#include "server_api/BS2_JSON.h"

namespace {

// Kept as comma-separated text because that is how getEvents takes its event types; the request
// body carries them as numbers.
const char *const AllEventTypes = "4096,4097,4865,4867,6400,20736";

using EventsAndDevicesTest = LoggedInSimulatorTest;

// Sets the computer's zone for one test: St John's, 3:30 behind UTC in March, so that local
// times and their offset are known.
class TStJohnsTime
{
public:
    // The old state is saved in the initialisers, before the body overwrites TZ. The object has to
    // be a named local: a temporary would restore the old zone at the end of its own statement.
    TStJohnsTime() : FHad(qEnvironmentVariableIsSet("TZ")), FOld(qgetenv("TZ"))
    {
        qputenv("TZ", "America/St_Johns");
    }
    // As a destructor it also runs when an assertion leaves the test early, so the zone does not
    // leak into later tests.
    ~TStJohnsTime()
    {
        if (FHad)
            qputenv("TZ", FOld);
        else
            qunsetenv("TZ");
    }

private:
    // Tells an unset TZ from one set to nothing, so that the destructor removes the variable
    // instead of leaving an empty one.
    bool FHad;
    QByteArray FOld;
};

// This form takes a start, a device, the types, a limit and an end. Without times there is no time
// condition, a start alone gives operator 5 with one value, and a start with an end gives operator
// 3 with two. Times are rewritten in UTC with milliseconds: 09:00 at +02:00 is sent as
// 07:00:00.000Z.
TEST_F(EventsAndDevicesTest, FirstQueryFormSendsTheTimeConditionThatItsTimesAskFor)
{
    struct Case
    {
        // The condition brings its own trailing comma, so an empty text leaves valid JSON when it
        // is joined into the expected body.
        const char *from, *to, *timeCondition;
    };
    const Case cases[] = {
        {"", "", ""},
        {"2024-03-01T09:00:00+02:00", "",
         R"({"column":"datetime","operator":5,"values":["2024-03-01T07:00:00.000Z"]},)"},
        {"2024-03-01T07:00:00Z", "2024-03-01T10:00:00.5Z",
         R"({"column":"datetime","operator":3,"values":["2024-03-01T07:00:00.000Z","2024-03-01T10:00:00.500Z"]},)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        TResponse response;
        TDM_BS2API::TMarcatges events;
        api.getEvents(response, events, c.from, "541531001", AllEventTypes, 4, c.to);
        EXPECT_TRUE(response.ok);
        EXPECT_EQ(LastRequest().path, "/api/events/search");
        // The comparison is by exact text, so the order of conditions and members counts. The
        // device id is quoted while the event types are bare numbers.
        EXPECT_EQ(LastRequest().body,
                  std::string(R"({"Query":{"limit":4,"conditions":[)") + c.timeCondition +
                      R"({"column":"device_id","operator":0,"values":["541531001"]},)"
                      R"({"column":"event_type_id","operator":2,"values":[4096,4097,4865,4867,6400,20736]}],)"
                      R"("orders":[{"column":"datetime","descending":false}]}})");
        ASSERT_EQ(events.size(), 4u);
        // Starts empty because DatetimeBigger gives the event's own time when compared with empty
        // text, which lets the first event pass.
        QString previous;
        for (const auto &event : events) {
            EXPECT_EQ(event->Device->Id(), "541531001");
            EXPECT_EQ(event->DatetimeBigger(previous), event->Datetime()) << "oldest first";
            previous = event->Datetime();
            // Without a start there is no lower bound to check.
            if (*c.from) {
                EXPECT_GE(TJSONDate::FromIsoText(event->Datetime()), TJSONDate::FromIsoText(c.from));
            }
        }
    }
}

// This form takes both times first and ends with a flag for descending order. It sends the times
// exactly as given, without adding milliseconds, uses a limit of 3000, and drops the space typed
// after a comma in the types.
TEST_F(EventsAndDevicesTest, SecondQueryFormSendsItsTimesUnchangedAndOrdersBothWays)
{
    TResponse response;
    TDM_BS2API::TMarcatges events;
    api.getEvents(response, events, "2024-03-01T06:00:00Z", "2024-03-01T09:00:00Z", "541531002",
                  "4096, 4097,4865,4867,6400,20736", true);
    EXPECT_EQ(
        LastRequest().body,
        R"({"Query":{"limit":3000,"conditions":[)"
        R"({"column":"datetime","operator":3,"values":["2024-03-01T06:00:00Z","2024-03-01T09:00:00Z"]},)"
        R"({"column":"device_id","operator":0,"values":["541531002"]},)"
        R"({"column":"event_type_id","operator":2,"values":[4096,4097,4865,4867,6400,20736]}],)"
        R"("orders":[{"column":"datetime","descending":true}]}})");
    // With too few events the comparison of the first with the last would prove nothing about the
    // order.
    ASSERT_GT(events.size(), 2u);
    EXPECT_EQ(events.front()->DatetimeBigger(events.back()->Datetime()), events.front()->Datetime())
        << "newest first";
    // The same list is passed again, so the growth of its size shows that getEvents adds to what
    // is there.
    const size_t descending = events.size();
    api.getEvents(response, events, "2024-03-01T06:00:00Z", "2024-03-01T09:00:00Z", "541531002", "4096",
                  false);
    EXPECT_GT(events.size(), descending) << "appended";

    // Forgets the earlier searches, so that an empty request list afterwards proves the bad type
    // "x" was refused before anything was sent.
    sim->clearRequests();
    const QString message =
        FailureOf([&] { api.getEvents(response, events, "", "", "541531002", "4096,x", false); });
    EXPECT_TRUE(message.contains("\"x\"")) << Text(message);
    EXPECT_TRUE(sim->requests().empty());
    // The text as last argument selects the form with a limit, which has to parse its times and so
    // fails on "yesterday".
    EXPECT_TRUE(FailureOf([&] {
                    api.getEvents(response, events, "yesterday", "1", "4096", 1, "");
                }).contains("\"yesterday\""));
}

// The server gives times in UTC, and the zone comes from the device. Datetime keeps the server's
// text with its two decimals, while DatetimeZone is written anew with three and an offset.
TEST_F(EventsAndDevicesTest, EventsCarryTheirDevicesTimeZone)
{
    // Must live until the end of the test: the expected time of the [OLD] device is the computer's
    // local time.
    const TStJohnsTime zone;
    TResponse response;
    TDM_BS2API::TMarcatges events;
    // Each device's first event.
    const char *const devices[] = {"541531001", "541531002", "541531003", "541531004", "541531005"};
    // Five calls with a limit of 1 append to one list, so events[i] belongs to devices[i].
    for (const char *device : devices)
        api.getEvents(response, events, "", device, AllEventTypes, 1, "");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0]->Datetime(), "2024-03-01T06:00:00.00Z");
    // 06:00 UTC plus two hours is 08:00. The fifth event goes the other way: 06:28 UTC less 3:30
    // is 02:58.
    EXPECT_EQ(events[0]->DatetimeZone(), "2024-03-01T08:00:00.000+02:00");
    EXPECT_EQ(events[1]->DatetimeZone(), "2024-03-01T02:37:00.000-03:30");
    EXPECT_EQ(events[2]->DatetimeZone(), "2024-03-01T11:44:00.000+05:30");
    EXPECT_EQ(events[3]->DatetimeZone(), "2024-03-01T08:21:00.000+02:00") << "an hour of summer time";
    EXPECT_EQ(events[4]->DatetimeZone(), "2024-03-01T02:58:00.000-03:30") << "an [OLD] device: local time";

    const TMarcatge &first = *events[0];
    EXPECT_EQ(first.Id(), 1);
    EXPECT_EQ(first.ServerDatetime(), "2024-03-01T06:00:01.00Z");
    EXPECT_EQ(first.TnaKey(), 1);
    EXPECT_EQ(events[1]->TnaKey(), 0) << "a device without T&A";
    EXPECT_FALSE(first.User->Id().isEmpty());
    EXPECT_FALSE(first.User->Name().isEmpty());
    EXPECT_FALSE(first.UserGroup->Name().isEmpty());
    EXPECT_EQ(first.Device->Name(), "BioStation 2 Entrada");
}

// The offset is the hour, plus 30 minutes when half is 1, with the sign from negative, plus one
// hour when is_dst is 1. An incomplete or unreadable zone, or a device named [OLD], gives the
// computer's local time instead.
TEST(MarcatgeRecord, TimeZoneOffsetsAndTheLocalFallback)
{
    struct Case
    {
        const char *zone, *device;
        QString expected;
    };
    const TStJohnsTime zone;
    // 10:00 UTC less 3:30, the result for the rows that fall back.
    const QString local = "2024-03-01T06:30:00.000-03:30";
    // The row with hour 0, half 1 and negative 1 checks that the sign is not lost when the hour is
    // zero: -00:30 makes 10:00 into 09:30. The last three rows lack half, have a word as the hour,
    // or lack is_dst.
    const Case cases[] = {
        {R"("timezone":{"hour":"2","half":"1","negative":"0"},"is_dst":"0")", "D",
         "2024-03-01T12:30:00.000+02:30"},
        {R"("timezone":{"hour":"2","half":"1","negative":"1"},"is_dst":"0")", "D",
         "2024-03-01T07:30:00.000-02:30"},
        {R"("timezone":{"hour":0,"half":0,"negative":0},"is_dst":1)", "D", "2024-03-01T11:00:00.000+01:00"},
        {R"("timezone":{"hour":"0","half":"0","negative":"0"},"is_dst":"0")", "D",
         "2024-03-01T10:00:00.000+00:00"},
        {R"("timezone":{"hour":"0","half":"1","negative":"1"},"is_dst":"0")", "D",
         "2024-03-01T09:30:00.000-00:30"},
        {R"("timezone":{"hour":"2","half":"0","negative":"0"},"is_dst":"0")", "Porta [OLD]", local},
        {R"("timezone":{"hour":"2","negative":"0"},"is_dst":"0")", "D", local},
        {R"("timezone":{"hour":"two","half":"0","negative":"0"},"is_dst":"0")", "D", local},
        {R"("timezone":{"hour":"2","half":"0","negative":"0"})", "D", local},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        TJsonFixture json;
        // The device's name is part of the event because the [OLD] mark is looked for there.
        const simdjson::dom::object event =
            json.Object(std::string(R"({"datetime":"2024-03-01T10:00:00Z","device_id":{"id":"1","name":")") +
                        c.device + R"("},)" + c.zone + "}");
        EXPECT_EQ(TMarcatge::GetDatetimeZone(event), c.expected);
    }
    TJsonFixture json;
    // An hour of 99 is a readable number but no possible offset, so it fails with the event's id
    // instead of falling back to local time as "two" does.
    const QString message = FailureOf([&] {
        TMarcatge::GetDatetimeZone(json.Object(
            R"({"id":"7","datetime":"2024-03-01T10:00:00Z","timezone":{"hour":"99","half":"0","negative":"0"},"is_dst":"0"})"));
    });
    EXPECT_TRUE(message.contains("event 7")) << Text(message);
}

// As plain text "9" would sort after "10", and the 20-digit hints are beyond a signed 64-bit
// integer, so neither simple comparison would do. Equal hints are not bigger.
TEST(MarcatgeRecord, HintsCompareAsNumbersOfAnyLength)
{
    struct Case
    {
        const char *hint, *other;
        bool bigger;
    };
    // The long rows differ around the 16th digit. In the last one the first 16 digits end in 7
    // against 6, which must win although the remaining 0000 is smaller than 9999.
    const Case cases[] = {
        {"9", "10", false},
        {"100", "10", true},
        {"10", "10", false},
        {"12345678901234569999", "12345678901234560000", true},  // the first 16 digits are equal
        {"12345678901234550000", "12345678901234569999", false}, // the first 16 digits decide
        {"12345678901234570000", "12345678901234569999", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hint);
        TMarcatge event;
        event.SetHint(c.hint);
        EXPECT_EQ(event.HintBigger(c.other), c.bigger);
    }
}

// DatetimeBigger compares instants but returns one of the two texts unchanged, offset included.
// When the instants are equal it gives back the argument, and when the argument is empty or
// unreadable it gives the event's own time.
TEST(MarcatgeRecord, LaterTimeAndLocalFormat)
{
    TMarcatge event;
    event.SetDatetime("2024-03-01T10:00:00Z");
    EXPECT_EQ(event.DatetimeBigger(""), "2024-03-01T10:00:00Z");
    EXPECT_EQ(event.DatetimeBigger("2024-03-01T11:00:00+02:00"), "2024-03-01T10:00:00Z")
        << "09:00Z is earlier";
    EXPECT_EQ(event.DatetimeBigger("2024-03-01T10:00:01Z"), "2024-03-01T10:00:01Z");
    EXPECT_EQ(event.DatetimeBigger("2024-03-01T12:00:00+02:00"), "2024-03-01T12:00:00+02:00") << "equal";
    EXPECT_EQ(event.DatetimeBigger("soon"), "2024-03-01T10:00:00Z");

    event.SetDatetimeZone("2024-03-01T12:30:00.000+02:30");
    const TStJohnsTime zone;
    // The stored offset is converted to the computer's zone before formatting: 12:30 at +02:30 is
    // 10:00 UTC, which is 06:30 in St John's.
    EXPECT_EQ(event.DatetimeZoneFormat("dd/MM/yyyy HH:mm:ss"), "01/03/2024 06:30:00");
}

// The word "all" for the types or the devices removes that condition from the query altogether.
// Both times are always sent, converted to UTC: 07:00 at +01:00 becomes 06:00.
TEST_F(EventsAndDevicesTest, ExportLeavesOutTheListsGivenAsAll)
{
    TResponse response;
    // The common end of both expected bodies. It also closes the query and the outer object, so
    // the texts put before it must leave those two open.
    const QString columns =
        R"("columns":["datetime","door_id.name","device_id.id","device_id.name","user_group_id","user_id","event_type_id","tna_key"],)"
        R"("headers":["Date","Door","Device ID","Device","User Group","User","Event","TNA Key"],)"
        R"("orders":[{"column":"datetime","descending":false}]}})";
    const QString uri =
        api.getEventsExport(response, "2024-03-01T07:00:00+01:00", "2024-03-02T00:00:00Z", "all", "all", 100);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(uri, "download/events_1.csv");
    EXPECT_EQ(LastRequest().path, "/api/events/export");
    EXPECT_EQ(
        QString::fromStdString(LastRequest().body),
        R"({"Query":{"limit":100,"conditions":[{"column":"datetime","operator":3,"values":["2024-03-01T06:00:00.000Z","2024-03-02T00:00:00.000Z"]}],)" +
            columns);

    api.getEventsExport(response, "2024-03-01T06:00:00Z", "2024-03-02T00:00:00Z", "4865",
                        "541531001,541531002", 5);
    // Device ids are bare numbers here, unlike the quoted ids in the event searches.
    EXPECT_EQ(
        QString::fromStdString(LastRequest().body),
        R"({"Query":{"limit":5,"conditions":[{"column":"datetime","operator":3,"values":["2024-03-01T06:00:00.000Z","2024-03-02T00:00:00.000Z"]},)"
        R"({"column":"device_id","operator":0,"values":[541531001,541531002]},)"
        R"({"column":"event_type_id","operator":2,"values":[4865]}],)" +
            columns);

    // An answer without any File member gives an empty address and no failure. A File without its
    // uri does fail, which BadMembersFailNamingThemAndTheClientGoesOn checks.
    sim->setAnswer("POST", "/api/events/export", 200, R"({"Response":{"code":"0"}})");
    EXPECT_EQ(api.getEventsExport(response, "2024-03-01T06:00:00Z", "2024-03-02T00:00:00Z", "all", "all", 5),
              "");
    sim->addFault({bs2sim::FaultKind::Status, 500, "events/export", 1});
    const QString message = FailureOf([&] {
        api.getEventsExport(response, "2024-03-01T06:00:00Z", "2024-03-02T00:00:00Z", "all", "all", 5);
    });
    // The message holds the request's body, a line break and then the HTTP error, so a failed
    // export shows what had been asked for.
    EXPECT_TRUE(message.startsWith(R"({"Query":{"limit":5,)")) << Text(message);
    EXPECT_TRUE(message.endsWith("}}\r\nHTTPProtocolError:500")) << Text(message);
}

// Door ids are read as text, but DoorOpen takes a number and sends it unquoted. An unknown door
// comes back as a bare HTTP error, without the request's body that a failed export puts in front.
TEST_F(EventsAndDevicesTest, DoorsAreListedAndOpenedByNumber)
{
    TResponse response;
    std::vector<std::unique_ptr<TIdName>> doors;
    api.DoorList(response, doors);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().path, "/api/v2/doors/search");
    EXPECT_EQ(LastRequest().body,
              R"({"limit":1000,"search_text":"","door_group_id":"1","order_by":"name:false"})");
    ASSERT_EQ(doors.size(), 3u);
    EXPECT_EQ(doors[1]->Id(), "2");
    EXPECT_EQ(doors[1]->Name(), QString::fromUtf8("Moll de càrrega"));

    api.DoorOpen(response, 2);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().body, R"({"DoorCollection":{"total":1,"rows":[{"id":2}]}})");
    EXPECT_EQ(FailureOf([&] { api.DoorOpen(response, 99); }), "HTTPProtocolError:404");

    sim->setAnswer("POST", "/api/v2/doors/search", 200,
                   R"({"DoorCollection":{"total":0,"rows":[{"id":5}]}})");
    // Emptied first, so that an empty list afterwards means that no row was read even though the
    // answer contains one.
    doors.clear();
    api.DoorList(response, doors);
    EXPECT_TRUE(doors.empty()) << "a total of 0 reads no rows";
}

// Goes through the device calls in turn: the list, one device's configuration, a change, and an
// answer with an error status.
TEST_F(EventsAndDevicesTest, DevicesCarryVersionLanAndTheirTnaKeys)
{
    TResponse response;
    TDevices devices;
    api.getDevicesList(response, devices);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().path, "/api/devices");
    ASSERT_EQ(devices.device.size(), 5u);
    const TDevice &entrance = *devices.device[0];
    EXPECT_EQ(entrance.Id(), "541531001");
    EXPECT_EQ(entrance.Status(), 1);
    EXPECT_EQ(entrance.DeviceType->Name(), "BioStation 2");
    EXPECT_EQ(entrance.DeviceGroup->Id(), "1");
    // Version and Lan are kept as JSON text and not split into fields. The fifth device gives an
    // empty object "{}" rather than empty text.
    EXPECT_EQ(entrance.Version(), R"({"product_name":"BS2-OMPW","firmware":"1.9.0","kernel":"1.7.2"})");
    EXPECT_TRUE(entrance.Lan().contains("192.168.1.21"));
    EXPECT_EQ(entrance.TnaMode(), "1");
    EXPECT_TRUE(entrance.TnaRequired());
    ASSERT_EQ(entrance.tnaKeys.size(), 4u);
    // Keys count from 1 while the vector counts from 0, so position 2 holds key 3. A disabled key
    // stays in the list with its flag off.
    EXPECT_EQ(entrance.tnaKeys[2]->Key(), 3);
    EXPECT_EQ(entrance.tnaKeys[2]->Name(), "Pausa");
    EXPECT_FALSE(entrance.tnaKeys[2]->Enabled());
    EXPECT_TRUE(entrance.tnaKeys[3]->Enabled());
    const TDevice &old = *devices.device[4];
    EXPECT_EQ(old.Version(), "{}");
    EXPECT_EQ(old.Lan(), "{}");
    EXPECT_TRUE(old.tnaKeys.empty());
    EXPECT_FALSE(old.TnaRequired());

    TDevice reception;
    api.getDevice(response, reception, "541531003");
    EXPECT_EQ(LastRequest().path, "/api/devices/541531003/config");
    EXPECT_EQ(reception.TnaFixedCode(), 3);
    EXPECT_FALSE(reception.TnaRequired());

    // The JSON is sent as it was given. Reading the device again into the same object shows that
    // the change reached the server and that Load replaces the old name.
    api.putDevice(response, "541531003", R"({"Device":{"name":"FaceStation 2 Porta"}})");
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(LastRequest().method, "PUT");
    EXPECT_EQ(LastRequest().body, R"({"Device":{"name":"FaceStation 2 Porta"}})");
    api.getDevice(response, reception, "541531003");
    EXPECT_EQ(reception.Name(), "FaceStation 2 Porta");

    // The row is empty and would fail if it were read. With status 400 the call must end with ok
    // false and an empty list, without throwing.
    sim->setAnswer("GET", "/api/devices", 400,
                   R"({"Response":{"code":"1"},"DeviceCollection":{"total":"1","rows":[{}]}})");
    TDevices none;
    EXPECT_EQ(api.getDevicesList(response, none).size(), 0u);
    EXPECT_FALSE(response.ok);
    EXPECT_TRUE(none.device.empty());
}

// An empty filter keeps nothing rather than everything, and an empty entry matches nothing either:
// {"", "VERIFY_FAIL"} keeps the same single type as "VERIFY_FAIL" alone. Upper and lower case are
// distinct, as the second row shows.
TEST_F(EventsAndDevicesTest, EventTypesAreKeptByTheirNamesFilter)
{
    struct Case
    {
        QStringList filter;
        size_t kept;
    };
    const Case cases[] = {
        {{"SUCCESS"}, 4}, {{"success"}, 0}, {{"FAIL", "DOOR"}, 2},
        {{}, 0},          {{""}, 0},        {{"", "VERIFY_FAIL"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Text(c.filter.join('|')));
        TResponse response;
        TEventTypes types;
        api.getEventTypesList(response, types, c.filter);
        EXPECT_TRUE(response.ok);
        EXPECT_EQ(types.eventTypes.size(), c.kept);
    }
    TResponse response;
    TEventTypes types;
    api.getEventTypesList(response, types, {"VERIFY_FAIL"});
    // The size has to be certain before the lines below use the first element.
    ASSERT_EQ(types.eventTypes.size(), 1u);
    EXPECT_EQ(types.eventTypes[0]->Code(), 6400);
    EXPECT_TRUE(types.eventTypes[0]->EnableAlert());
    EXPECT_TRUE(types.eventTypes[0]->Alterable());
    EXPECT_FALSE(types.eventTypes[0]->Description().isEmpty());
}

// Ids are text and the first one is "0", so zero is a real format and not a sign that none was
// chosen.
TEST_F(EventsAndDevicesTest, WiegandFormatsAreRead)
{
    TResponse response;
    TWiegandFormats formats;
    api.getWiegandFormats(response, formats);
    EXPECT_TRUE(response.ok);
    ASSERT_EQ(formats.wiegandFormat.size(), 2u);
    EXPECT_EQ(formats.wiegandFormat[0]->Id(), "0");
    EXPECT_EQ(formats.wiegandFormat[0]->Length(), 26);
    EXPECT_FALSE(formats.wiegandFormat[1]->Description().isEmpty());
}

// taCall sends its request below /tna, outside the /api paths, and must not add the bs-session-id
// header even though the client is logged in.
TEST_F(EventsAndDevicesTest, TnaCallGoesToItsOwnBaseWithoutTheSession)
{
    TResponse response;
    // The simulator's port is given twice, the second time for the T&A service, so that one
    // simulator answers both.
    api.Login(response, false, "127.0.0.1", QString::number(port), "admin", "admin", QString::number(port));
    sim->clearRequests();
    const QString indented = api.taCall("report/daily", R"({"limit": 2})", "POST", true);
    EXPECT_EQ(LastRequest().path, "/tna/report/daily");
    // The body goes out as typed, including the space after the colon; the last argument affects
    // only the layout of the answer.
    EXPECT_EQ(LastRequest().body, R"({"limit": 2})");
    EXPECT_EQ(LastRequest().headers.count("bs-session-id"), 0u);
    // The simulator's answer describes the request it got, so the method can be checked in the
    // returned text together with the two-space indent.
    EXPECT_TRUE(indented.contains("\n  \"Request\": {\n    \"method\": \"POST\"")) << Text(indented);
    const QString compact = api.taCall("report/daily", "", "GET", false);
    EXPECT_FALSE(compact.contains('\n'));
    EXPECT_TRUE(compact.contains(R"("method":"GET")"));
    // taCall takes no response object, so this is still what Login left there.
    EXPECT_FALSE(response.ta_ok);
}

// A bad member names itself, and the next request of the same client works.
TEST_F(EventsAndDevicesTest, BadMembersFailNamingThemAndTheClientGoesOn)
{
    // A good beginning of an event whose brace is left open, so that a case can add one bad member
    // and close the row itself. The device text further down works the same way.
    const std::string event =
        R"({"id":"1","datetime":"2024-03-01T10:00:00Z","server_datetime":"x","hint":"1")";
    const auto events = [](TDM_BS2API &api) {
        TResponse response;
        TDM_BS2API::TMarcatges marcatges;
        api.getEvents(response, marcatges, "", "1", "1", 1, "");
    };
    const auto devices = [](TDM_BS2API &api) {
        TResponse response;
        TDevices list;
        api.getDevicesList(response, list);
    };
    const std::string device = R"({"id":"1","name":"d","status":"1","device_type_id":{"id":"1","name":"t"})";
    struct Case
    {
        // The method and path choose which answer is replaced, member is the text the failure
        // message must contain, and call is the request that meets the bad body.
        std::string name, method, path, body, member;
        std::function<void(TDM_BS2API &)> call;
    };
    // Ends with the brace of the outer object, so the bodies below leave theirs open. Its code of
    // 0 reports success, which means the failure has to come from the bad member.
    const std::string ok = R"(,"Response":{"code":"0"}})";
    // The event with id "one" has a bad time too, yet the message must name the id, because that
    // is the first member to fail. Nested members are named by their path, as in "device_id.name"
    // style for "device_type_id.name". The status 99999999999 is a proper number but does not fit
    // in 32 bits.
    const Case cases[] = {
        {"event without hint", "POST", "/api/events/search",
         R"({"EventCollection":{"rows":[{"id":"1","datetime":"2024-03-01T10:00:00Z","server_datetime":"x"}]})" +
             ok,
         "\"hint\"", events},
        {"event id not a number", "POST", "/api/events/search",
         R"({"EventCollection":{"rows":[{"id":"one","datetime":"d","server_datetime":"x","hint":"1"}]})" + ok,
         "\"id\"", events},
        {"event time not a date", "POST", "/api/events/search",
         R"({"EventCollection":{"rows":[{"id":"1","datetime":"noon","server_datetime":"x","hint":"1"}]})" +
             ok,
         "\"datetime\"", events},
        {"event user not an object", "POST", "/api/events/search",
         R"({"EventCollection":{"rows":[)" + event + R"(,"user_id":"5"}]})" + ok, "\"user_id\"", events},
        {"events not a list", "POST", "/api/events/search", R"({"EventCollection":{"rows":"none"})" + ok,
         "\"EventCollection.rows\"", events},
        {"device without type name", "GET", "/api/devices",
         R"({"DeviceCollection":{"total":"1","rows":[{"id":"1","name":"d","status":"1","device_type_id":{"id":"1"}}]})" +
             ok,
         "\"device_type_id.name\"", devices},
        {"device status beyond 32 bits", "GET", "/api/devices",
         R"({"DeviceCollection":{"total":"1","rows":[{"id":"1","name":"d","status":"99999999999"}]})" + ok,
         R"("status" as "99999999999", which is beyond)", devices},
        {"T&A key without label", "GET", "/api/devices",
         R"({"DeviceCollection":{"total":"1","rows":[)" + device +
             R"(,"tna":{"tna_keys":[{"enabled":"true"}]}}]})" + ok,
         "\"label\"", devices},
        {"T&A keys not a list", "GET", "/api/devices",
         R"({"DeviceCollection":{"total":"1","rows":[)" + device + R"(,"tna":{"tna_keys":{}}}]})" + ok,
         "\"tna.tna_keys\"", devices},
        {"device total not a number", "GET", "/api/devices", R"({"DeviceCollection":{"total":"n/a"})" + ok,
         "\"DeviceCollection.total\"", devices},
        {"event type code not a number", "GET", "/api/event_types",
         R"({"EventTypeCollection":{"rows":[{"code":"x","name":"A"}]})" + ok, "\"code\"",
         [](TDM_BS2API &api) {
             TResponse response;
             TEventTypes types;
             // The filter equals the row's name, so the row is not passed over because of its
             // name.
             api.getEventTypesList(response, types, {"A"});
         }},
        {"Wiegand length not a number", "GET", "/api/cards/wiegand_formats",
         R"({"WiegandFormatCollection":{"rows":[{"id":"0","length":"long"}]})" + ok, "\"length\"",
         [](TDM_BS2API &api) {
             TResponse response;
             TWiegandFormats formats;
             api.getWiegandFormats(response, formats);
         }},
        {"door total not a number", "POST", "/api/v2/doors/search",
         R"({"DoorCollection":{"total":true})" + ok, "\"DoorCollection.total\"",
         [](TDM_BS2API &api) {
             TResponse response;
             std::vector<std::unique_ptr<TIdName>> doors;
             api.DoorList(response, doors);
         }},
        {"export without its address", "POST", "/api/events/export", R"({"File":{})" + ok, "\"File.uri\"",
         [](TDM_BS2API &api) {
             TResponse response;
             // Both lists are "all" and the times are good, so building the request succeeds and
             // only the answer can cause the failure.
             api.getEventsExport(response, "2024-03-01T06:00:00Z", "2024-03-02T00:00:00Z", "all", "all", 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim->setAnswer(c.method, c.path, 200, c.body);
        const QString message = FailureOf([&] { c.call(api); });
        EXPECT_TRUE(message.contains(QString::fromStdString(c.member))) << Text(message);
        // Keeps a failure from quoting an answer without limit.
        EXPECT_LT(message.size(), 1000) << Text(message);
        // Must come before the next request: several cases replace the answer of /api/devices,
        // which is used below to show that the client still works.
        sim->clearAnswers();
        TResponse response;
        TDevices list;
        // Uses the client that has just failed. The simulator's own five devices must be read,
        // with nothing left over from the bad answer.
        api.getDevicesList(response, list);
        EXPECT_TRUE(response.ok);
        EXPECT_EQ(list.device.size(), 5u);
    }
}

} // namespace
