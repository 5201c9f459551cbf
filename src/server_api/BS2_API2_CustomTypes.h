#pragma once

#include "server_api/BS2_API_CustomTypes.h"

#include <QString>
#include <memory>
#include <simdjson.h>
#include <vector>

// Records of the server's user groups, loaded from its JSON answers.

class TUserGroups
{
public:
    // The Id of the first group whose Name is t_name exactly, or the empty text.
    QString FindId(const QString &t_name) const;

    std::vector<std::unique_ptr<TIdName>> userGroup;
    QString message;
    QString status_code;
};

// A group of the tree, with its parent; a group without parent is its own parent.
class T2UserGroup
{
public:
    const QString &Id() const { return FId; }
    void SetId(const QString &value) { FId = value; }
    const QString &Name() const { return FName; }
    void SetName(const QString &value) { FName = value; }
    const QString &ParentId() const { return FParentId; }
    void SetParentId(const QString &value) { FParentId = value; }
    const QString &ParentName() const { return FParentName; }
    void SetParentName(const QString &value) { FParentName = value; }
    int Depth() const { return FDepth; }
    void SetDepth(int value) { FDepth = value; }

    // "id" and "name" when present; the parent only for a row with "depth". A
    // depth that is not a whole number, or a parent id without a parent name,
    // fails with an Exception naming the member.
    void Load(simdjson::dom::object JV);

private:
    QString FId;
    QString FName;
    QString FParentId;
    QString FParentName;
    int FDepth = 0;
};

class T2UserGroups
{
public:
    QString FindId(const QString &t_name) const;

    std::vector<std::unique_ptr<T2UserGroup>> userGroup;
    QString message;
    QString status_code;
};

// Records of the access log, doors, devices, event types and Wiegand formats.

class TEventType
{
public:
    int Code() const { return FCode; }
    void SetCode(int value) { FCode = value; }
    const QString &Name() const { return FName; }
    void SetName(const QString &value) { FName = value; }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &value) { FDescription = value; }
    bool Alterable() const { return FAlterable; }
    void SetAlterable(bool value) { FAlterable = value; }
    bool EnableAlert() const { return FEnableAlert; }
    void SetEnableAlert(bool value) { FEnableAlert = value; }
    const QString &MessageKey() const { return FMessageKey; }
    void SetMessageKey(const QString &value) { FMessageKey = value; }

    // "code", "name", "description", "alterable" and "enable_alert", each when present.
    void Load(simdjson::dom::object JV);

private:
    int FCode = 0;
    QString FName;
    QString FDescription;
    bool FAlterable = false;
    bool FEnableAlert = false;
    QString FMessageKey;
};

class TEventTypes
{
public:
    std::vector<std::unique_ptr<TEventType>> eventTypes;
    QString message;
    QString status_code;
};

// One event of the access log.
class TMarcatge
{
public:
    TMarcatge();

    int Id() const { return FId; }
    void SetId(int value) { FId = value; }
    int Index() const { return FIndex; }
    void SetIndex(int value) { FIndex = value; }
    const QString &Datetime() const { return FDatetime; }
    void SetDatetime(const QString &value) { FDatetime = value; }
    // The event's time at its device's time zone, with that zone's offset.
    const QString &DatetimeZone() const { return FDatetimeZone; }
    void SetDatetimeZone(const QString &value) { FDatetimeZone = value; }
    const QString &ServerDatetime() const { return FServerDatetime; }
    void SetServerDatetime(const QString &value) { FServerDatetime = value; }
    const QString &TType() const { return FTType; }
    void SetTType(const QString &value) { FTType = value; }
    const QString &Level() const { return FLevel; }
    void SetLevel(const QString &value) { FLevel = value; }
    int TnaKey() const { return FTnaKey; }
    void SetTnaKey(int value) { FTnaKey = value; }
    const QString &Hint() const { return FHint; }
    void SetHint(const QString &value) { FHint = value; }

    // "id", "datetime", "server_datetime" and "hint" are required; a missing or mistyped one
    // fails with an Exception naming it.
    void Load(simdjson::dom::object JV);

    // The event's "datetime" moved to its device's time zone ("timezone" hour, half and
    // negative, and "is_dst"), with that offset; the computer's local time and offset when the
    // zone is incomplete or the device's name is marked "[OLD]".
    static QString GetDatetimeZone(simdjson::dom::object JV);
    // Whether Hint, a decimal number of any length, is bigger than t_hint.
    bool HintBigger(const QString &t_hint) const;
    // The later of Datetime and t_datetime; Datetime when either is no date.
    QString DatetimeBigger(const QString &t_datetime) const;
    // DatetimeZone in the computer's local time, written with a date-time pattern.
    QString DatetimeZoneFormat(const QString &_format) const;

    std::unique_ptr<TIdName> User;
    std::unique_ptr<TIdName> UserGroup;
    std::unique_ptr<TIdName> Device;
    std::unique_ptr<TIdName> Door;
    std::unique_ptr<TEventType> EventType;

private:
    int FId = 0;
    int FIndex = 0;
    QString FDatetime;
    QString FDatetimeZone;
    QString FServerDatetime;
    QString FTType;
    QString FLevel;
    int FTnaKey = 0;
    QString FHint;
};

// One of a device's time-and-attendance keys; Key counts them from 1.
class TTnaKey
{
public:
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    int Key() const { return FKey; }
    void SetKey(int value) { FKey = value; }
    const QString &Name() const { return FName; }
    void SetName(const QString &value) { FName = value; }

    // "enabled" and "label" are required.
    void Load(simdjson::dom::object JV, int key);

private:
    bool FEnabled = false;
    int FKey = 0;
    QString FName;
};

class TDevice
{
public:
    TDevice();

    const QString &Id() const { return FId; }
    void SetId(const QString &value) { FId = value; }
    const QString &Name() const { return FName; }
    void SetName(const QString &value) { FName = value; }
    int Status() const { return FStatus; }
    void SetStatus(int value) { FStatus = value; }
    // The JSON texts of the device's "version" and "lan" objects.
    const QString &Version() const { return FVersion; }
    void SetVersion(const QString &value) { FVersion = value; }
    const QString &Lan() const { return FLan; }
    void SetLan(const QString &value) { FLan = value; }
    const QString &TnaMode() const { return FTnaMode; }
    void SetTnaMode(const QString &value) { FTnaMode = value; }
    int TnaFixedCode() const { return FTnaFixedCode; }
    void SetTnaFixedCode(int value) { FTnaFixedCode = value; }
    bool TnaRequired() const { return FTnaRequired; }
    void SetTnaRequired(bool value) { FTnaRequired = value; }

    // "id", "name", "status" and "device_type_id" with its "id" and "name" are required.
    void Load(simdjson::dom::object JV);

    std::unique_ptr<TIdName> DeviceType;
    std::unique_ptr<TIdName> DeviceGroup;
    std::vector<std::unique_ptr<TTnaKey>> tnaKeys;

private:
    QString FId;
    QString FName;
    int FStatus = 0;
    QString FVersion = QStringLiteral("{}");
    QString FLan = QStringLiteral("{}");
    QString FTnaMode;
    int FTnaFixedCode = 0;
    bool FTnaRequired = false;
};

class TDevices
{
public:
    std::vector<std::unique_ptr<TDevice>> device;
    QString message;
    QString status_code;
    int total = 0;
};

class TWiegandFormat
{
public:
    const QString &Id() const { return FId; }
    void SetId(const QString &value) { FId = value; }
    const QString &Name() const { return FName; }
    void SetName(const QString &value) { FName = value; }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &value) { FDescription = value; }
    int Length() const { return FLength; }
    void SetLength(int value) { FLength = value; }

    // "id", "name", "description" and "length", each when present.
    void Load(simdjson::dom::object JV);

private:
    QString FId;
    QString FName;
    QString FDescription;
    int FLength = 0;
};

class TWiegandFormats
{
public:
    std::vector<std::unique_ptr<TWiegandFormat>> wiegandFormat;
    QString message;
    QString status_code;
};

// A kind of card the server registers ("CSN", "Wiegand", ...): the pair of numbers a new card is
// registered with, and the name the operator chooses it by.
class TCardType
{
public:
    const QString &Id() const { return FId; }
    void SetId(const QString &value) { FId = value; }
    const QString &Name() const { return FName; }
    void SetName(const QString &value) { FName = value; }
    const QString &Type() const { return FType; }
    void SetType(const QString &value) { FType = value; }

    // "id", "name" and "type", each when present.
    void Load(simdjson::dom::object JV);

private:
    QString FId;
    QString FName;
    QString FType;
};

class TCardTypes
{
public:
    std::vector<std::unique_ptr<TCardType>> cardType;
};
