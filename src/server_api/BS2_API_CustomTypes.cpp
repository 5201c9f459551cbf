#include "server_api/BS2_API_CustomTypes.h"

#include "server_api/BS2_JSON.h"
#include "shell/Exception.h"

using simdjson::dom::element;
using simdjson::dom::object;

namespace {

// Most flags are "true" or "false": sharing one copy keeps large lists small.
QString FlagText(element value, std::string_view member)
{
    static const QString trueText = QStringLiteral("true");
    static const QString falseText = QStringLiteral("false");
    std::string_view text;
    if (value.get_string().get(text) == simdjson::SUCCESS) {
        if (text == "true")
            return trueText;
        if (text == "false")
            return falseText;
    }
    return TJSONPath::Text(value, member);
}

bool ReadBoolean(element value, std::string_view member)
{
    const QString text = TJSONPath::Text(value, member).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber)
        return number != 0;
    throw Exception(QStringLiteral("The server sent \"%1\" as \"%2\", which is neither true nor false.")
                        .arg(TJSONPath::FromUtf8(member), text));
}

// ISO 8601 first (a text without offset counts as UTC); otherwise a count of
// milliseconds since 1970, to the whole second below.
QDateTime ReadDateTime(element value, std::string_view member)
{
    const QString text = TJSONPath::Text(value, member).trimmed();
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (date.isValid()) {
        if (date.timeSpec() == Qt::LocalTime)
            date.setTimeSpec(Qt::UTC);
        return date.toUTC();
    }
    bool isNumber = false;
    const qint64 milliseconds = text.toLongLong(&isNumber, 10);
    if (!isNumber)
        throw Exception(QStringLiteral("The server sent \"%1\" as \"%2\", which is not a date and time.")
                            .arg(TJSONPath::FromUtf8(member), text));
    return QDateTime::fromSecsSinceEpoch(milliseconds / 1000, Qt::UTC);
}

} // namespace

void TIdName::Load(object JV)
{
    element value;
    if (JV.at_key("id").get(value) == simdjson::SUCCESS)
        SetId(TJSONPath::Text(value, "id"));
    if (JV.at_key("name").get(value) == simdjson::SUCCESS)
        SetName(TJSONPath::Text(value, "name"));
}

void TCard::Load(object JV)
{
    for (const auto field : JV) {
        const std::string_view key = field.key;
        if (key == "id")
            SetId(TJSONPath::Text(field.value, key));
        else if (key == "card_id")
            SetCardId(TJSONPath::Text(field.value, key));
        else if (key == "display_card_id")
            SetDisplayCardId(TJSONPath::Text(field.value, key));
        else if (key == "status")
            SetStatus(TJSONPath::Int32(field.value, key));
        else if (key == "is_blocked")
            SetIsBlocked(TJSONPath::Text(field.value, key) == QLatin1String("true"));
        else if (key == "is_assigned")
            SetIsAssigned(TJSONPath::Text(field.value, key) == QLatin1String("true"));
        else if (key == "mobile_card")
            SetMobileCard(TJSONPath::Text(field.value, key) == QLatin1String("true"));
    }
    std::optional<element> part;
    if ((part = TJSONPath::Find(JV, "card_type.id"))) {
        const std::optional<int> typeId = TJSONPath::TryInt32(*part);
        if (typeId && *typeId >= 0 && *typeId <= static_cast<int>(TCard_Id::CardId_Custom_Smart_Card))
            SetTypeId(static_cast<TCard_Id>(*typeId));
    }
    if ((part = TJSONPath::Find(JV, "card_type.name")))
        SetTypeName(TJSONPath::Text(*part, "card_type.name"));
    if ((part = TJSONPath::Find(JV, "card_type.type"))) {
        const std::optional<int> typeType = TJSONPath::TryInt32(*part);
        if (typeType && *typeType >= 0 && *typeType <= 255)
            SetTypeType(static_cast<std::uint8_t>(*typeType));
    }
}

TUser::TUser() : UserGroup(std::make_unique<TIdName>()), FDisabled(QStringLiteral("false")) {}

void TUser::SetName(const QString &value)
{
    qsizetype length = qMin<qsizetype>(value.size(), NameLength);
    // Never keep half of a character that needs two UTF-16 units.
    if (length < value.size() && length > 0 && value.at(length - 1).isHighSurrogate())
        --length;
    FName = value.left(length);
}

void TUser::Load(object jv, bool load_photo)
{
    SetCardCount(0);
    SetQrCount(0);
    SetMobileCount(0);
    for (const auto field : jv) {
        const std::string_view key = field.key;
        const element value = field.value;
        if (key == "user_id")
            SetUserId(TJSONPath::Text(value, key));
        else if (key == "name")
            SetName(TJSONPath::Text(value, key));
        else if (key == "disabled")
            SetDisabled(FlagText(value, key));
        else if (key == "card_count")
            SetCardCount(TJSONPath::Int32(value, key));
        else if (key == "qr_count")
            SetQrCount(TJSONPath::Int32(value, key));
        else if (key == "mobile_count")
            SetMobileCount(TJSONPath::Int32(value, key));
        else if (key == "face_count")
            SetFaceCount(TJSONPath::Int32(value, key));
        else if (key == "visual_face_count")
            SetVisualFaceCount(TJSONPath::Int32(value, key));
        else if (key == "fingerprint_template_count")
            SetFingerprintTemplateCount(TJSONPath::Int32(value, key));
        else if (key == "last_modified")
            SetLastModified(TJSONPath::Int32(value, key));
        else if (key == "email")
            SetEmail(TJSONPath::Text(value, key));
        else if (key == "phone")
            SetPhoneNumber(TJSONPath::Text(value, key));
        else if (key == "password_exists")
            SetPasswordExist(FlagText(value, key));
        else if (key == "photo_exists")
            SetPhotoExist(FlagText(value, key));
        else if (key == "photo") {
            if (load_photo)
                SetPhoto(TJSONPath::Text(value, key));
        } else if (key == "pin_exists")
            SetPinExist(FlagText(value, key));
        else if (key == "start_datetime")
            SetStartDatetime(ReadDateTime(value, key));
        else if (key == "expiry_datetime")
            SetExpiryDatetime(ReadDateTime(value, key));
        else if (key == "expired")
            SetExpired(ReadBoolean(value, key));
        else if (key == "user_title")
            SetUserTitle(TJSONPath::Text(value, key));
        else if (key == "department")
            SetDepartment(TJSONPath::Text(value, key));
        else if (key == "user_group_id")
            UserGroup->Load(TJSONPath::Object(value, key));
        else if (key == "user_custom_fields") {
            for (const element entry : TJSONPath::Array(value, key)) {
                const object customField = TJSONPath::Object(entry, key);
                element part;
                const QString item = customField.at_key("item").get(part) == simdjson::SUCCESS
                                         ? TJSONPath::Text(part, "item")
                                         : QString();
                TIdName definition;
                if (customField.at_key("custom_field").get(part) == simdjson::SUCCESS)
                    definition.Load(TJSONPath::Object(part, "custom_field"));
                if (!definition.Name().isEmpty())
                    AddCusomUserField(definition.Name(), definition.Id(), item);
            }
        } else if (key == "cards") {
            for (const element entry : TJSONPath::Array(value, key)) {
                const object card = TJSONPath::Object(entry, key);
                element id;
                if (card.at_key("id").get(id) != simdjson::SUCCESS)
                    continue;
                Cards.push_back(std::make_unique<TCard>());
                Cards.back()->Load(card);
            }
        }
    }
}

void TUser::AddCusomUserField(const QString &name, const QString &id, const QString &item)
{
    auto field = std::make_unique<TIdName>();
    field->SetId(name);
    field->SetIdId(id);
    field->SetName(item);
    CampsAfegits.push_back(std::move(field));
}

const TIdName *TUser::FirstCustomField(const QString &idId) const
{
    for (const auto &field : CampsAfegits)
        if (field->IdId() == idId)
            return field.get();
    return nullptr;
}

bool TUser::ExistsCusomUserField(const TIdName &ca_d) const
{
    const TIdName *field = FirstCustomField(ca_d.IdId());
    return field && field->Name() == ca_d.Name();
}

QString TUser::FindCustomUserFieldItem(const QString &id) const
{
    const TIdName *field = FirstCustomField(id);
    return field ? field->Name() : QString();
}

int TUsers::Find(const QString &user_id) const
{
    for (size_t i = 0; i < user.size(); ++i)
        if (user[i]->UserId() == user_id)
            return static_cast<int>(i);
    return -1;
}
