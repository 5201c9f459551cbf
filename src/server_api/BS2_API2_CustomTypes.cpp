/*
 * Fills the record classes from the objects of a parsed server answer and works out the event
 * times and comparisons built on them. Each Load works in place, member by member: a required
 * member that is absent throws an Exception naming the record and the path, while an absent
 * optional one usually leaves the field as it was. A throw halfway therefore leaves a partly
 * filled record, which the caller should drop. An event keeps its times as text; GetDatetimeZone
 * derives the zoned text from the same JSON object, and DatetimeZoneFormat later needs that text.
 */
#include "server_api/BS2_API2_CustomTypes.h"

#include "base/Exception.h"
#include "server_api/BS2_JSON.h"

#include <cstdlib>
#include <optional>

using simdjson::dom::element;
using simdjson::dom::object;

namespace {

// A template because one list holds TIdName and the other T2UserGroup; a record only needs Name()
// and Id(). Names compare case-sensitively, and among duplicates the earliest in the list wins.
template <typename Group>
QString FirstIdNamed(const std::vector<std::unique_ptr<Group>> &groups, const QString &name)
{
    for (const auto &group : groups)
        if (group->Name() == name)
            return group->Id();
    return QString();
}

// A member the record cannot do without.
element RequiredMember(object JV, std::string_view path, const char *record)
{
    if (const std::optional<element> value = TJSONPath::Find(JV, path))
        return *value;
    // The record text carries its own article, so "an event" and "hint" read as: The server sent
    // an event without "hint".
    throw Exception(QStringLiteral("The server sent %1 without \"%2\"; check that the server is a BioStar 2 "
                                   "server of a supported version.")
                        .arg(QLatin1String(record), TJSONPath::FromUtf8(path)));
}

QString RequiredText(object JV, std::string_view path, const char *record)
{
    return TJSONPath::Text(RequiredMember(JV, path, record), path);
}

// Keeps an absent member (nullopt) apart from one present with empty text, so callers can leave a
// field untouched or choose their own default.
std::optional<QString> OptionalText(object JV, std::string_view path)
{
    if (const std::optional<element> value = TJSONPath::Find(JV, path))
        return TJSONPath::Text(*value, path);
    return std::nullopt;
}

std::optional<int> OptionalInt32(object JV, std::string_view path)
{
    if (const std::optional<element> value = TJSONPath::Find(JV, path))
        return TJSONPath::Int32(*value, path);
    return std::nullopt;
}

// An id-and-name reference such as "device_id", when the event has one.
void LoadReference(TIdName &reference, object JV, std::string_view member)
{
    element value;
    // When the member is absent the reference keeps what it held, which for a new record is an
    // empty TIdName.
    if (JV.at_key(member).get(value) == simdjson::SUCCESS)
        reference.Load(TJSONPath::Object(value, member));
}

// A number of the event's time zone; nothing when it is missing or no whole number.
std::optional<int> ZonePart(object JV, std::string_view path)
{
    const std::optional<element> value = TJSONPath::Find(JV, path);
    return value ? TJSONPath::TryInt32(*value) : std::nullopt;
}

// 1080 minutes, compared with the whole offset, daylight saving included: 17 hours and a half plus
// the extra hour makes 1110 and is refused.
constexpr int LongestZoneMinutes = 18 * 60;

// The instant as the clock of a zone `minutes` east of UTC shows it, with that offset.
QString ZoneText(const QDateTime &instant, qint64 minutes)
{
    // The sign is written apart, since dividing a negative number would put a minus in both parts:
    // -210 gives size 210 and "-03:30".
    const qint64 size = std::llabs(minutes);
    const QString offset = QStringLiteral("%1%2:%3")
                               .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                               .arg(size / 60, 2, 10, QLatin1Char('0'))
                               .arg(size % 60, 2, 10, QLatin1Char('0'));
    // The clock is shifted while still marked as UTC, and the pattern writes no zone, so the
    // offset has to be appended by hand. An instant of 23:30 UTC with 60 minutes becomes 00:30 of
    // the next day with "+01:00".
    return instant.toUTC().addSecs(minutes * 60).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
           offset;
}

} // namespace

QString TUserGroups::FindId(const QString &t_name) const
{
    return FirstIdNamed(userGroup, t_name);
}

QString T2UserGroups::FindId(const QString &t_name) const
{
    return FirstIdNamed(userGroup, t_name);
}

void T2UserGroup::Load(object JV)
{
    element value;
    if (JV.at_key("id").get(value) == simdjson::SUCCESS)
        SetId(TJSONPath::Text(value, "id"));
    if (JV.at_key("name").get(value) == simdjson::SUCCESS)
        SetName(TJSONPath::Text(value, "name"));
    // Without a depth the parent fields and the depth keep their earlier values.
    if (JV.at_key("depth").get(value) != simdjson::SUCCESS)
        return;
    SetDepth(TJSONPath::Int32(value, "depth"));
    const std::optional<element> parentId = TJSONPath::Find(JV, "parent_id.id");
    if (!parentId) {
        // Uses the id read above, so "id" must be loaded first. ParentName is not touched here.
        SetParentId(Id());
        return;
    }
    const std::optional<element> parentName = TJSONPath::Find(JV, "parent_id.name");
    // Checked before either parent field is set, so a failure cannot leave a new parent id beside
    // an old parent name.
    if (!parentName)
        throw Exception(QStringLiteral("The server sent the group \"%1\" with \"parent_id.id\" but no "
                                       "\"parent_id.name\"; check that the server is a BioStar 2 server of a "
                                       "supported version.")
                            .arg(Exception::Excerpt(Id())));
    SetParentId(TJSONPath::Text(*parentId, "parent_id.id"));
    SetParentName(TJSONPath::Text(*parentName, "parent_id.name"));
}

void TEventType::Load(object JV)
{
    // One pass over the members: unknown keys are skipped, and if a key is repeated the last one
    // wins.
    for (const auto field : JV) {
        const std::string_view key = field.key;
        if (key == "code")
            SetCode(TJSONPath::Int32(field.value, key));
        else if (key == "name")
            SetName(TJSONPath::Text(field.value, key));
        else if (key == "description")
            SetDescription(TJSONPath::Text(field.value, key));
        else if (key == "alterable")
            SetAlterable(TJSONPath::Boolean(field.value, key));
        else if (key == "enable_alert")
            SetEnableAlert(TJSONPath::Boolean(field.value, key));
    }
}

// The sub-records exist from the start because Load dereferences them without a check. Load does
// not fill Door or EventType; they stay empty until other code sets them.
TMarcatge::TMarcatge()
    : User(std::make_unique<TIdName>()), UserGroup(std::make_unique<TIdName>()),
      Device(std::make_unique<TIdName>()), Door(std::make_unique<TIdName>()),
      EventType(std::make_unique<TEventType>())
{}

void TMarcatge::Load(object JV)
{
    const char *const record = "an event";
    SetId(TJSONPath::Int32(RequiredMember(JV, "id", record), "id"));
    SetDatetime(RequiredText(JV, "datetime", record));
    SetServerDatetime(RequiredText(JV, "server_datetime", record));
    SetHint(RequiredText(JV, "hint", record));
    const std::optional<element> tnaKey = TJSONPath::Find(JV, "tna_key");
    // Unlike the required members, a missing or non-numeric key is no failure: it becomes 0.
    SetTnaKey(tnaKey ? TJSONPath::TryInt32(*tnaKey).value_or(0) : 0);
    element value;
    // The id sits one level deeper under the same name ("user_id.user_id"), so the two texts are
    // read here instead of through LoadReference. An absent inner member clears the field.
    if (JV.at_key("user_id").get(value) == simdjson::SUCCESS) {
        const object user = TJSONPath::Object(value, "user_id");
        User->SetId(OptionalText(user, "user_id").value_or(QString()));
        User->SetName(OptionalText(user, "name").value_or(QString()));
    }
    LoadReference(*UserGroup, JV, "user_group_id");
    LoadReference(*Device, JV, "device_id");
    SetDatetimeZone(GetDatetimeZone(JV));
}

QString TMarcatge::GetDatetimeZone(object JV)
{
    const element datetime = RequiredMember(JV, "datetime", "an event");
    // The instant fixes the moment; the zone values below only decide how its clock time is shown.
    const QDateTime instant = TJSONDate::Read(datetime, "datetime");
    const std::optional<int> hour = ZonePart(JV, "timezone.hour");
    const std::optional<int> half = ZonePart(JV, "timezone.half");
    const std::optional<element> negative = TJSONPath::Find(JV, "timezone.negative");
    const std::optional<int> dst = ZonePart(JV, "is_dst");
    const bool old = OptionalText(JV, "device_id.name").value_or(QString()).contains(QLatin1String("[OLD]"));
    // The computer's own zone, written with its offset (Qt leaves a local time's offset out).
    if (!hour || !half || !negative || !TJSONPath::TryInt32(*negative) || !dst || old)
        return ZoneText(instant, instant.toLocalTime().offsetFromUtc() / 60);

    // Each half counts 30 minutes: hour 5 and half 1 give 330, written "+05:30". The 64-bit
    // arithmetic keeps a huge hour from the server from overflowing before the range check.
    qint64 minutes = qint64(*hour) * 60 + qint64(*half) * 30;
    if (TJSONPath::Text(*negative, "timezone.negative") == QLatin1String("1"))
        minutes = -minutes;
    // Added after the sign, because daylight saving moves the clock east in either hemisphere of
    // offsets: hour 5, negative "1" and is_dst 1 give -300 + 60 = -240, so "-04:00".
    minutes += qint64(*dst) * 60;
    if (std::llabs(minutes) > LongestZoneMinutes)
        throw Exception(
            QStringLiteral("The server sent the event %1 with a time zone of %2 minutes, beyond "
                           "the 18 hours a zone can differ from UTC; check the device's time zone.")
                .arg(Exception::Excerpt(RequiredText(JV, "id", "an event")))
                .arg(minutes));
    return ZoneText(instant, minutes);
}

bool TMarcatge::HintBigger(const QString &t_hint) const
{
    // Digits of equal count compare as their numbers do, however many there are.
    if (Hint().size() != t_hint.size())
        return Hint().size() > t_hint.size();
    // Equal numbers give false. The length test above relies on numbers without leading zeros: "9"
    // against "10" is decided by 1 digit against 2.
    return Hint().compare(t_hint) > 0;
}

QString TMarcatge::DatetimeBigger(const QString &t_datetime) const
{
    if (t_datetime.isEmpty())
        return Datetime();
    const QDateTime own = TJSONDate::FromIsoText(Datetime());
    const QDateTime other = TJSONDate::FromIsoText(t_datetime);
    // QDateTime compares instants, so texts with different offsets still order correctly. The
    // winner is returned as its original text, and on a tie that is t_datetime.
    if (!own.isValid() || !other.isValid() || own > other)
        return Datetime();
    return t_datetime;
}

QString TMarcatge::DatetimeZoneFormat(const QString &_format) const
{
    // Needs DatetimeZone to be set, as Load does; an invalid date is written as an empty text.
    return TJSONDate::FromIsoText(DatetimeZone()).toLocalTime().toString(_format);
}

// The position comes from the caller, which counts the entries of the array; it is not read from
// the JSON.
void TTnaKey::Load(object JV, int key)
{
    const char *const record = "a T&A key";
    SetEnabled(TJSONPath::Boolean(RequiredMember(JV, "enabled", record), "enabled"));
    SetKey(key);
    SetName(RequiredText(JV, "label", record));
}

TDevice::TDevice() : DeviceType(std::make_unique<TIdName>()), DeviceGroup(std::make_unique<TIdName>()) {}

void TDevice::Load(object JV)
{
    const char *const record = "a device";
    SetId(RequiredText(JV, "id", record));
    SetName(RequiredText(JV, "name", record));
    SetStatus(TJSONPath::Int32(RequiredMember(JV, "status", record), "status"));
    DeviceType->SetId(RequiredText(JV, "device_type_id.id", record));
    DeviceType->SetName(RequiredText(JV, "device_type_id.name", record));
    if (const std::optional<QString> id = OptionalText(JV, "device_group_id.id"))
        DeviceGroup->SetId(*id);
    if (const std::optional<QString> name = OptionalText(JV, "device_group_id.name"))
        DeviceGroup->SetName(*name);
    element value;
    // Kept as JSON text rather than split into fields; when absent it is reset to an empty object,
    // so a reader can still parse it.
    SetVersion(JV.at_key("version").get(value) == simdjson::SUCCESS ? TJSONPath::ToJSON(value)
                                                                    : QStringLiteral("{}"));
    SetLan(JV.at_key("lan").get(value) == simdjson::SUCCESS ? TJSONPath::ToJSON(value)
                                                            : QStringLiteral("{}"));
    if (const std::optional<QString> mode = OptionalText(JV, "tna.mode"))
        SetTnaMode(*mode);
    if (const std::optional<int> code = OptionalInt32(JV, "tna.fixed_code"))
        SetTnaFixedCode(*code);
    // Only the exact text "true" turns it on; other text turns it off, and an absent member
    // changes nothing.
    if (const std::optional<QString> required = OptionalText(JV, "tna.required"))
        SetTnaRequired(*required == QLatin1String("true"));
    if (const std::optional<element> keys = TJSONPath::Find(JV, "tna.tna_keys")) {
        int key = 0;
        // Entries are numbered by array position, so the first becomes key 1. They are appended to
        // tnaKeys without clearing it, so Load expects a new device.
        for (const element entry : TJSONPath::Array(*keys, "tna.tna_keys")) {
            tnaKeys.push_back(std::make_unique<TTnaKey>());
            tnaKeys.back()->Load(TJSONPath::Object(entry, "tna.tna_keys"), ++key);
        }
    }
}

// No member is required, so an incomplete row still loads and its absent fields stay empty in a
// new record.
void TCardType::Load(object JV)
{
    if (const std::optional<QString> id = OptionalText(JV, "id"))
        SetId(*id);
    if (const std::optional<QString> name = OptionalText(JV, "name"))
        SetName(*name);
    if (const std::optional<QString> type = OptionalText(JV, "type"))
        SetType(*type);
}

void TWiegandFormat::Load(object JV)
{
    if (const std::optional<QString> id = OptionalText(JV, "id"))
        SetId(*id);
    if (const std::optional<QString> name = OptionalText(JV, "name"))
        SetName(*name);
    if (const std::optional<QString> description = OptionalText(JV, "description"))
        SetDescription(*description);
    // Without a length a new record keeps 0.
    if (const std::optional<int> length = OptionalInt32(JV, "length"))
        SetLength(*length);
}
