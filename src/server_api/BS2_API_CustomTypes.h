#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <simdjson.h>
#include <string_view>
#include <vector>

class TTextPool;

// Records of the access-control server, loaded from its JSON answers.

// Id and name of a server object. A user's group uses Id and Name; a user's
// custom field uses IdId (the field's id), Id (the field's name) and Name (the
// user's value for it).
class TIdName
{
public:
    const QString &IdId() const { return FIdId; }
    void SetIdId(const QString &value) { FIdId = value; }
    const QString &Id() const { return FId; }
    void SetId(const QString &value) { FId = value; }
    const QString &Name() const { return FName; }
    void SetName(const QString &value) { FName = value; }

    // Sets Id from "id" and Name from "name", each only when present.
    void Load(simdjson::dom::object JV);
    // As Load, sharing repeated texts through pool (for long lists).
    void Load(simdjson::dom::object JV, TTextPool &pool);

private:
    QString FIdId;
    QString FId;
    QString FName;
};

enum class TCard_Id : std::uint8_t
{
    CardId_CSN,
    CardId_WIEGAND,
    CardId_SECURE,
    CardId_ACCESS,
    CardId_CSN_MOBILE,
    CardId_WIEGAND_MOBILE,
    CardId_QR,
    CardId_Biostar_X_QR,
    CardId_Custom_Smart_Card,
};

class TCard
{
public:
    const QString &Id() const { return FId; }
    void SetId(const QString &value) { FId = value; }
    const QString &CardId() const { return FCardId; }
    void SetCardId(const QString &value) { FCardId = value; }
    const QString &DisplayCardId() const { return FDisplayCardId; }
    void SetDisplayCardId(const QString &value) { FDisplayCardId = value; }
    int Status() const { return FStatus; }
    void SetStatus(int value) { FStatus = value; }
    bool IsBlocked() const { return FIsBlocked; }
    void SetIsBlocked(bool value) { FIsBlocked = value; }
    bool IsAssigned() const { return FIsAssigned; }
    void SetIsAssigned(bool value) { FIsAssigned = value; }
    bool MobileCard() const { return FMobileCard; }
    void SetMobileCard(bool value) { FMobileCard = value; }
    const QString &UserId() const { return FUserId; }
    void SetUserId(const QString &value) { FUserId = value; }
    const QString &UserName() const { return FUserName; }
    void SetUserName(const QString &value) { FUserName = value; }
    TCard_Id TypeId() const { return FTypeId; }
    void SetTypeId(TCard_Id value) { FTypeId = value; }
    const QString &TypeName() const { return FTypeName; }
    void SetTypeName(const QString &value) { FTypeName = value; }

    // Reads a card element of a user's "cards": "id" (required by the caller),
    // "card_id", "display_card_id", "status", the three flags (true exactly for
    // the text "true") and "card_type" ("id", "name", "type"). A card type id or
    // type that is not a number in range is left unset.
    void Load(simdjson::dom::object JV);
    void Load(simdjson::dom::object JV, TTextPool &pool);

private:
    void SetTypeType(std::uint8_t value) { FTypeType = value; }

    QString FId;
    QString FCardId;
    QString FDisplayCardId;
    int FStatus = 0;
    bool FIsBlocked = false;
    bool FIsAssigned = false;
    bool FMobileCard = false;
    QString FUserId;
    QString FUserName;
    TCard_Id FTypeId = TCard_Id::CardId_CSN;
    QString FTypeName;
    std::uint8_t FTypeType = 0;
};

class TUser
{
public:
    // Longest name the record keeps.
    static constexpr int NameLength = 48;

    TUser();

    const QString &UserId() const { return FUserId; }
    void SetUserId(const QString &value) { FUserId = value; }
    const QString &Name() const { return FName; }
    void SetName(const QString &value); // keeps the first 48 characters
    const QString &Disabled() const { return FDisabled; }
    void SetDisabled(const QString &value) { FDisabled = value; }
    int CardCount() const { return FCardCount; }
    void SetCardCount(int value) { FCardCount = value; }
    int QrCount() const { return FQrCount; }
    void SetQrCount(int value) { FQrCount = value; }
    int MobileCount() const { return FMobileCount; }
    void SetMobileCount(int value) { FMobileCount = value; }
    int FaceCount() const { return FFaceCount; }
    void SetFaceCount(int value) { FFaceCount = value; }
    int VisualFaceCount() const { return FVisualFaceCount; }
    void SetVisualFaceCount(int value) { FVisualFaceCount = value; }
    int FingerprintTemplateCount() const { return FFingerprintTemplateCount; }
    void SetFingerprintTemplateCount(int value) { FFingerprintTemplateCount = value; }
    int LastModified() const { return FLastModified; }
    void SetLastModified(int value) { FLastModified = value; }
    const QString &Email() const { return FEmail; }
    void SetEmail(const QString &value) { FEmail = value; }
    const QString &PhoneNumber() const { return FPhoneNumber; }
    void SetPhoneNumber(const QString &value) { FPhoneNumber = value; }
    const QString &PasswordExist() const { return FPasswordExist; }
    void SetPasswordExist(const QString &value) { FPasswordExist = value; }
    const QString &PhotoExist() const { return FPhotoExist; }
    void SetPhotoExist(const QString &value) { FPhotoExist = value; }
    const QString &Photo() const { return FPhoto; }
    void SetPhoto(const QString &value) { FPhoto = value; }
    const QString &PinExist() const { return FPinExist; }
    void SetPinExist(const QString &value) { FPinExist = value; }
    // Both dates are held in UTC; a fresh user has none (an invalid date).
    const QDateTime &StartDatetime() const { return FStartDatetime; }
    void SetStartDatetime(const QDateTime &value) { FStartDatetime = value.toUTC(); }
    const QDateTime &ExpiryDatetime() const { return FExpiryDatetime; }
    void SetExpiryDatetime(const QDateTime &value) { FExpiryDatetime = value.toUTC(); }
    bool Expired() const { return FExpired; }
    void SetExpired(bool value) { FExpired = value; }
    const QString &UserTitle() const { return FUserTitle; }
    void SetUserTitle(const QString &value) { FUserTitle = value; }
    const QString &Department() const { return FDepartment; }
    void SetDepartment(const QString &value) { FDepartment = value; }

    // Fills the record from a user object of the server. Card, QR and mobile
    // counts restart at 0; other properties keep their values unless the
    // object sets them; custom fields and cards are appended. "photo" is read
    // only when load_photo is true. A mistyped member fails with an Exception,
    // leaving what was read before it in place.
    void Load(simdjson::dom::object jv, bool load_photo);
    // As Load, sharing repeated texts through pool (for long lists).
    void Load(simdjson::dom::object jv, bool load_photo, TTextPool &pool);

    void AddCusomUserField(const QString &name, const QString &id, const QString &item);
    // Whether the first custom field with the IdId of ca_d also has its Name.
    bool ExistsCusomUserField(const TIdName &ca_d) const;
    // The value of the first custom field whose IdId is id, or the empty text.
    QString FindCustomUserFieldItem(const QString &id) const;

    std::unique_ptr<TIdName> UserGroup;
    std::vector<std::unique_ptr<TIdName>> CampsAfegits;
    std::vector<std::unique_ptr<TCard>> Cards;

private:
    const TIdName *FirstCustomField(const QString &idId) const;

    QString FUserId;
    QString FName;
    QString FDisabled;
    int FCardCount = 0;
    int FQrCount = 0;
    int FMobileCount = 0;
    int FFaceCount = 0;
    int FVisualFaceCount = 0;
    int FFingerprintTemplateCount = 0;
    int FLastModified = 0;
    QString FEmail;
    QString FPhoneNumber;
    QString FPasswordExist;
    QString FPhotoExist;
    QString FPhoto;
    QString FPinExist;
    QDateTime FStartDatetime;
    QDateTime FExpiryDatetime;
    bool FExpired = false;
    QString FUserTitle;
    QString FDepartment;
};

class TUsers
{
public:
    // Index of the first user whose UserId equals user_id exactly, or -1.
    int Find(const QString &user_id) const;

    // Appends a user for each row (a user object of the server), loaded
    // without photo, in the rows' order. A row that fails ends with its
    // Exception; the users before it, and the failing one as far as it was
    // read, stay. A long list is loaded by several threads at once.
    void AppendRows(simdjson::dom::array rows);
    // Appends a user for each row of a rows array's text (what lies between its brackets), parsed
    // in pieces on several threads: a long list needs no document of its own. False, leaving the
    // list as it was, when a piece is not an array of user objects or a row fails to load.
    bool AppendRowsText(std::string_view rows);

    std::vector<std::unique_ptr<TUser>> user;
    QString message;
    QString status_code;
    int total = 0;
};
