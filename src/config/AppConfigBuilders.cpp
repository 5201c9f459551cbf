// The configuration frame's further settings builders: plain, number, yes/no and choice fields,
// timers, and the account items with their tabs.
#include "config/AppConfig.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "canvas/PlainText.h"
#include "config/AccountSettings.h"
#include "config/AccountTabs.h"
#include "config/SettingsFields.h"

#include <QComboBox>
#include <QLabel>

namespace {

// Item heights in pixels, chosen to fit fields that sit at fixed coordinates. A row moved or added
// in a builder needs its height changed here too, because nothing computes one from the other. In
// the OAuth2 item, for example, the last row starts at 108 of 159.
const int FieldItemHeight = 55;
const int ComboboxItemHeight = 54;
const int TimerItemHeight = 76;
const int BasicAuthenticatorItemHeight = 116;
const int TypeListRoom = 43; // the "Type" list above the other fields
const int AccountTabsItemHeight = 158;
const int OAuth2ItemHeight = 159;
const int DevicesItemHeight = 121;
// Default address where the operator has still to type the host: the basic authenticator item and
// account pages added later.
const QString NewAccountUrl = "https://";
// Where a new device is usually found: a private network address the operator then corrects.
const QString DefaultDeviceIP = "192.168.1.100";

// Joins without a separator, so the suffix has to bring its own.
QString Suffixed(const QString &nom, const char *suffix)
{
    return nom + suffix;
}

// Keys of account i that continue a suffix without a trailing "-", such as "-api-url" + "-" + i.
QString AccountKey(const QString &nom, const char *suffix, int account)
{
    // The separator is passed on its own because these suffixes end without one. The name, IP and
    // port suffixes go to AccountSettings::Key directly instead, and mixing the two routes would
    // produce a different key and lose sight of stored values.
    return AccountSettings::Key(nom + suffix, "-", account);
}

// What the page builders below hand back to their tab control: the bare decimal number, so 3 gives
// "3".
QString NameOf(int account)
{
    return QString::number(account);
}

} // namespace

// The value is stored under nom itself, with no suffix. The lambda borrows the parameters by
// reference, here and in the other builders, so AddSettingsItem has to run it before returning and
// must not keep it. The field's own caption stays empty because the item header already shows
// descripcio.
void TFAppConfig::API_Field(const QString &nom, const QString &descripcio, const QString &_default,
                            bool password)
{
    AddSettingsItem(nom, descripcio, FieldItemHeight, [&](TAPIRegistry &reg, TListBoxItem *item) {
        TSettingsFields::Camp_Text(reg, item, QString(), nom, _default, 16, 22, 289, password);
    });
}

// The default travels as text and is not checked here for being a number or for fitting
// max_length.
void TFAppConfig::API_FieldNumeric(const QString &nom, const QString &descripcio, const QString &_default,
                                   int max_length)
{
    AddSettingsItem(nom, descripcio, FieldItemHeight, [&](TAPIRegistry &reg, TListBoxItem *item) {
        TSettingsFields::Camp_Numeric(reg, item, QString(), nom, _default, 16, 22, 289, max_length);
    });
}

// The one plain field with two texts: descripcio heads the item, text_checkbox stands at the box
// itself.
void TFAppConfig::API_FieldBool(const QString &nom, const QString &descripcio, const QString &text_checkbox,
                                bool _default)
{
    AddSettingsItem(nom, descripcio, FieldItemHeight, [&](TAPIRegistry &reg, TListBoxItem *item) {
        TSettingsFields::Camp_Bool(reg, item, text_checkbox, nom, _default, 16, 22, 289);
    });
}

void TFAppConfig::API_FieldCombobox(const QString &nom, const QString &descripcio, const QString &_default,
                                    const QString &tipus_seleccionable)
{
    AddSettingsItem(nom, descripcio, ComboboxItemHeight, [&](TAPIRegistry &reg, TListBoxItem *item) {
        TSettingsFields::Camp_Combobox(reg, item, QString(), nom, tipus_seleccionable, _default, 16, 22, 150);
    });
}

// Bypasses AddSettingsItem, so no settings folder is opened and no value is tied to the panel.
TListBoxItem *TFAppConfig::API_Panel(const QString &descripcio, int h)
{
    // Callers get the program's own Exception whatever standard exception was raised. Only the
    // message survives, read as UTF-8; the original type is lost.
    try {
        return CrearItemSettings(descripcio, h);
    } catch (const std::exception &e) {
        throw Exception(QString::fromUtf8(e.what()));
    }
}

void TFAppConfig::API_ItemWidget(const QString &nom, const QString &descripcio, int h,
                                 const std::function<QWidget *(TListBoxItem *item)> &make)
{
    AddSettingsItem(nom, descripcio, h, [&](TAPIRegistry &, TListBoxItem *item) {
        // make runs with the finished item, so it can use it as the parent of what it builds. The
        // registry is left unnamed because the widget's values are not handled here. The margins
        // leave 16 at both sides, none under the header and 6 at the bottom.
        item->AlignClient(make(item), QMargins(16, 0, 16, 6));
    });
}

void TFAppConfig::TimerPeriodically_Afegir(const QString &nom, const QString &descripcio,
                                           int def_repeat_each_hour, int def_repeat_each_minute,
                                           bool enable_option, const QString &enable_name, bool def_check,
                                           int def_start_time_hour, int def_start_time_minute)
{
    AddSettingsItem(nom, descripcio, TimerItemHeight, [&](TAPIRegistry &reg, TListBoxItem *item) {
        // QTime accepts hours 0 to 23 and minutes 0 to 59; anything else makes an invalid time. A
        // default of 24 hours or of 90 minutes therefore cannot be expressed, and the latter has
        // to be passed as 1 and 30.
        TSettingsFields::Camp_Hora(
            reg, item, "Start Time (hh:mm)", Suffixed(nom, Setting::TimerPeriodicallyStartTime.Name),
            QTime(def_start_time_hour, def_start_time_minute), QTime(0, 0), 16, 22, 105);
        TSettingsFields::Camp_Hora(
            reg, item, "Repeat each", Suffixed(nom, Setting::TimerPeriodicallyRepetitions.Name),
            QTime(def_repeat_each_hour, def_repeat_each_minute), QTime(0, 1), 128, 22, 105);
        // enable_name is the complete key, not a suffix to nom, so two timers given the same name
        // share one switch. Without enable_option both enable_name and def_check are ignored.
        if (enable_option)
            TSettingsFields::Camp_Bool(reg, item, "Enable", enable_name, def_check, 250, 40, 105);
        // Written each time the item is built, so the stored description follows the text in the
        // program and replaces an earlier one.
        reg.WriteString(Suffixed(nom, Setting::TimerPeriodicallyDescripcio.Name), descripcio);
    });
}

void TFAppConfig::TimerRepeatedly_Afegir(const QString &nom, const QString &descripcio,
                                         int def_repeat_freq_hour, int def_repeat_freq_minute)
{
    AddSettingsItem(nom, descripcio, TimerItemHeight, [&](TAPIRegistry &reg, TListBoxItem *item) {
        // The default obeys the same QTime ranges as the periodic timer: 0 and 30 give 00:30,
        // while 24 and 0 give an invalid time.
        TSettingsFields::Camp_Hora(
            reg, item, "Frequency (hh:mm)", Suffixed(nom, Setting::TimerRepeatedlyFrequency.Name),
            QTime(def_repeat_freq_hour, def_repeat_freq_minute), QTime(0, 1), 16, 22, 105);
        reg.WriteString(Suffixed(nom, Setting::TimerRepeatedlyDescripcio.Name), descripcio);
    });
}

void TFAppConfig::API_BasicAuthenticator(const QString &nom, const QString &descripcio, const QString &tipus,
                                         int doc_height, const QString &doc_text, const QString &_url_key,
                                         const QString &_url_desc, const QString &_username_key,
                                         const QString &_username_desc, const QString &_password_key,
                                         const QString &_password_desc)
{
    // The optional type list pushes all rows below it down by the same amount the item grows. With
    // a type list and a doc_height of 60 the item is 116 + 43 + 60 = 219 high, the address row
    // moves from 22 to 65 and the user row from 66 to 109. A negative doc_height counts as 0.
    const int typeRoom = tipus.isEmpty() ? 0 : TypeListRoom;
    const int height = BasicAuthenticatorItemHeight + typeRoom + std::max(doc_height, 0);
    AddSettingsItem(nom, descripcio, height, [&](TAPIRegistry &reg, TListBoxItem *item) {
        if (!tipus.isEmpty())
            TSettingsFields::Camp_Combobox(reg, item, "Type", Suffixed(nom, Setting::ApiType.Name), tipus,
                                           QString(), 16, 22, 150);
        // The three keys from the caller are appended to nom as they are, so each must contain its
        // own separator and differ from the others.
        TSettingsFields::Camp_Text(reg, item, _url_desc, nom + _url_key, NewAccountUrl, 16, 22 + typeRoom,
                                   289, false);
        TSettingsFields::Camp_Text(reg, item, _username_desc, nom + _username_key, QString(), 16,
                                   66 + typeRoom, 105, false);
        TSettingsFields::Camp_Text(reg, item, _password_desc, nom + _password_key, QString(), 128,
                                   66 + typeRoom, 177, true);
        // The label is 6 lower than the room reserved for it: a doc_height of 60 gives 54, kept 7
        // above the bottom edge. A doc_height has to exceed 6 to leave the text any height.
        if (doc_height > 0) {
            auto *doc = PlainLabel(doc_text, item);
            doc->setObjectName(nom + "-doc");
            doc->setWordWrap(true);
            doc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            item->AlignBottom(doc, doc_height - 6, QMargins(16, 0, 16, 7));
        }
    });
}

void TFAppConfig::API_Multi_BasicAutheticator(const QString &nom, const QString &descripcio,
                                              const QString &_url, bool _multi_account)
{
    AddSettingsItem(nom, descripcio, AccountTabsItemHeight, [&](TAPIRegistry &reg, TListBoxItem *item) {
        // Has to come before the tabs are built, so that they work on keys already in their
        // numbered form.
        AccountSettings::MigrateSingleAccount(reg, nom);
        // The page builder copies nom and _url, unlike the lambda around it, because the tab
        // control keeps it and can call it for an account added after this function has returned.
        // For the same reason it uses the registry it is handed, not the outer one of the same
        // name.
        auto *tabs = new TAccountTabs(
            item, nom, Setting::ApiName.Name, _multi_account,
            [nom, _url](const TAPIRegistry &reg, QWidget *page, int account, bool added) {
                TSettingsFields::Camp_Text(reg, page, "Name",
                                           AccountSettings::Key(nom, Setting::ApiName.Name, account),
                                           QString(), 16, 11, 90, false);
                TSettingsFields::Camp_Text(reg, page, "URL",
                                           AccountKey(nom, Setting::ApiUrlSuffix.Name, account),
                                           added ? NewAccountUrl : _url, 111, 11, 300, false);
                TSettingsFields::Camp_Text(reg, page, "Username",
                                           AccountKey(nom, Setting::ApiBasicAuthUsername.Name, account),
                                           QString(), 16, 54, 105, false);
                TSettingsFields::Camp_Text(reg, page, "Password",
                                           AccountKey(nom, Setting::ApiBasicAuthPassword.Name, account),
                                           QString(), 128, 54, 188, true);
                return NameOf(account);
            });
        item->AlignClient(tabs, QMargins());
        // Comes last, once the tabs have their place in the item.
        tabs->Build(reg);
    });
}

void TFAppConfig::API_OAuth2(const QString &nom, const QString &descripcio, const QString &_url,
                             const QString &_grant_type)
{
    // A single set of credentials, so the keys carry no account number. Both upper fields and the
    // two long ones end at the same right edge: 315 + 149 and 16 + 448 are both 464.
    AddSettingsItem(nom, descripcio, OAuth2ItemHeight, [&](TAPIRegistry &reg, TListBoxItem *item) {
        TSettingsFields::Camp_Text(reg, item, "URL", Suffixed(nom, Setting::ApiUrlSuffix.Name), _url, 16, 22,
                                   289, false);
        TSettingsFields::Camp_Text(reg, item, "Grant Type", Suffixed(nom, Setting::ApiOAuth2GrantType.Name),
                                   _grant_type, 315, 22, 149, false);
        TSettingsFields::Camp_Text(reg, item, "Client Id.", Suffixed(nom, Setting::ApiOAuth2ClientId.Name),
                                   QString(), 16, 65, 448, false);
        TSettingsFields::Camp_Text(reg, item, "Client Secret",
                                   Suffixed(nom, Setting::ApiOAuth2ClientSecret.Name), QString(), 16, 108,
                                   448, true);
    });
}

void TFAppConfig::API_Multi_APIKey(const QString &nom, const QString &descripcio, const QString &_url,
                                   bool isMulti, const QString &_url_header, const QString &_apikey_header,
                                   std::function<void(TTabControl_amb_Variables *)> procedure_verify_access)
{
    AddSettingsItem(nom, descripcio, AccountTabsItemHeight, [&](TAPIRegistry &reg, TListBoxItem *item) {
        auto *tabs = new TTabControl_amb_Variables(
            item, nom, Setting::ApiName.Name, isMulti,
            [nom](const TAPIRegistry &reg, QWidget *page, int account, bool) {
                TSettingsFields::Camp_Text(reg, page, "Name",
                                           AccountSettings::Key(nom, Setting::ApiName.Name, account),
                                           QString(), 16, 11, 100, false);
                return NameOf(account);
            });
        // These members are filled before Build, so they are in place for whatever it creates. The
        // page builder itself adds just the name field.
        tabs->str_1 = _url;
        tabs->str_2 = _url_header;
        tabs->str_3 = _apikey_header;
        // Moves the caller's function out of the parameter, which the lambda holds by reference,
        // so this lambda can run only once.
        tabs->procedure_verify_access = std::move(procedure_verify_access);
        item->AlignClient(tabs, QMargins());
        tabs->Build(reg);
    });
}

void TFAppConfig::API_Multi_IPPort(const QString &nom, const QString &descripcio, const QString &tipus,
                                   bool es_1_main)
{
    AddSettingsItem(nom, descripcio, DevicesItemHeight, [&](TAPIRegistry &reg, TListBoxItem *item) {
        // Devices have no name field, so the IP suffix takes the place the name suffix has for
        // accounts. More than one device is always allowed.
        auto *tabs = new TAccountTabs(
            item, nom, Setting::ApiIpSuffix.Name, true,
            [nom, tipus, es_1_main](const TAPIRegistry &reg, QWidget *page, int device, bool) {
                TSettingsFields::Camp_Text(reg, page, "IP",
                                           AccountSettings::Key(nom, Setting::ApiIpSuffix.Name, device),
                                           DefaultDeviceIP, 16, 11, 100, false);
                TSettingsFields::Camp_Text(reg, page, "Port",
                                           AccountSettings::Key(nom, Setting::ApiPortSuffix.Name, device),
                                           Setting::ApiPortSuffix.Default, 126, 11, 60, false);
                // An empty tipus leaves the type list out; the IP and port fields keep their
                // places either way.
                if (!tipus.isEmpty())
                    TSettingsFields::Camp_Combobox(reg, page, "Type",
                                                   AccountKey(nom, Setting::ApiType.Name, device), tipus,
                                                   QString(), 196, 11, 100);
                // Only the returned text marks the main device: with es_1_main set, device 1 gives
                // "1 (Main Device)" and device 2 just "2". The stored keys are the same in both
                // cases.
                return device == 1 && es_1_main ? NameOf(device) + " (Main Device)" : NameOf(device);
            });
        item->AlignClient(tabs, QMargins());
        tabs->Build(reg);
    });
}

void TFAppConfig::API_Multi_BasicAutheticator_GetList(const QString &_nom, QComboBox *combo)
{
    try {
        // The names are appended to what the combo box already holds, so the caller should pass an
        // empty one; a second call would list them twice. The registry is a temporary that is gone
        // once this statement ends.
        combo->addItems(AccountSettings::Names(TAPIRegistry(SettingsFolder, true), _nom));
        // With no stored accounts the combo box stays empty and its current index is -1, which
        // callers have to expect.
        combo->setCurrentIndex(0);
    } catch (const std::exception &e) {
        throw Exception(QString::fromUtf8(e.what()));
    }
}

void TFAppConfig::API_Multi_APIKey_GetList(const QString &_nom, QComboBox *combo)
{
    // Both kinds of account keep their names the same way.
    API_Multi_BasicAutheticator_GetList(_nom, combo);
}
