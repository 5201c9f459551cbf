// The further settings builders of the configuration frame: every field stores each change at once
// and shows it again when the item is built the next time.
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "canvas/Msg.h"
#include "config/AccountTabs.h"
#include "config/AppConfig.h"
#include "config/Crypt.h"
#include "config/SettingsFields.h"
#include "server_api/BS2_API.h"

#include "FreshProfile.h"
#include "QtPrinters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs the real configuration frame on a fresh profile. The tests put values in the store, call a
// builder, work the widgets and look at the store again; rebuild() then shows whether a new frame
// reads back what the last one wrote.
class SettingsBuilders : public FreshProfileTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp());
        rebuild();
    }

    // A new frame, as at the next start of the program.
    TFAppConfig &rebuild()
    {
        // The new frame is made before the old one is destroyed, and both use the same stored
        // settings. Widget pointers taken from the old frame are dead after this, so tests look
        // their fields up again.
        frame = std::make_unique<TFAppConfig>(server);
        frame->show();
        return *frame;
    }

    // A name without a match fails the test with that name in the message and gives null. Tests
    // that expect a widget to be absent call findChild directly.
    template <typename T> T *field(const QString &name) const
    {
        T *found = frame->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Reads the store and not the widget, so it shows what was really written. A value can be
    // stored as empty text, which is why exists() is there to ask whether it is present at all.
    static QString stored(const QString &name) { return TAPIRegistry::GetString(SettingsFolder, name); }
    static bool exists(const QString &name) { return TAPIRegistry(SettingsFolder, true).ValueExists(name); }
    static void store(const QString &name, const QString &value)
    {
        TAPIRegistry::SetString(SettingsFolder, name, value);
    }

    // Clicks the middle of the tab with the mouse, as a user would, instead of setting the index.
    // The "+" and "-" tabs count in the index too, so their place shifts with the number of
    // accounts.
    static void clickTab(QTabWidget *tabs, int index)
    {
        QTabBar *bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    static QStringList tabTexts(const QTabWidget *tabs)
    {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        return texts;
    }

    // Declared before the frame, and so destroyed after it, as the frame is built on it.
    TDM_BS2API server{nullptr};
    std::unique_ptr<TFAppConfig> frame;
};

TEST_F(SettingsBuilders, TextFieldStoresEachKeystrokeAndShowsTheDefaultUntilEdited)
{
    frame->API_Field("export-url", "Export server", "https://export.example", false);
    auto *item = field<TListBoxItem>("LBI_export-url");
    // A new item stays hidden even in a frame that is shown, until VisualitzarSettings brings the
    // settings up.
    EXPECT_TRUE(item->isHidden());
    EXPECT_EQ(item->height(), 55);
    EXPECT_EQ(item->Header()->text(), "EXPORT SERVER");
    QLineEdit *edit = field<QLineEdit>("export-url");
    EXPECT_EQ(edit->text(), "https://export.example");
    EXPECT_EQ(TSettingsFields::TagString(edit), "export-url");
    EXPECT_EQ(edit->geometry(), QRect(16, 22, 289, 22));
    EXPECT_FALSE(exists("export-url")); // a default is only shown

    // Clearing counts as a change: the empty text is stored, and the default does not come back.
    edit->clear();
    EXPECT_EQ(stored("export-url"), "");
    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(stored("export-url"), "ab");
    QTest::keyClick(edit, 'c');
    EXPECT_EQ(stored("export-url"), "abc");

    rebuild().API_Field("export-url", "Export server", "https://export.example", false);
    // The same default is passed again, but the stored value wins.
    EXPECT_EQ(field<QLineEdit>("export-url")->text(), "abc");
}

TEST_F(SettingsBuilders, PasswordFieldIsScrambledAtEachKeystrokeAndNeverStoredInTheClear)
{
    frame->API_Field("export-password", "Export password", QString(), true);
    QLineEdit *edit = field<QLineEdit>("export-password");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(TSettingsFields::Tag(edit), 1);

    // Collects the text stored after each key, to show that no two beginnings of the password are
    // stored alike.
    QStringList seen;
    QString typed;
    for (const QChar c : QString("s3cr3t!")) {
        QTest::keyClicks(edit, QString(c));
        typed += c;
        // Three things must hold after each key: the stored text is not the typed one, it was not
        // seen before, and it decodes to exactly what has been typed so far. After the third key
        // that is "s3c".
        const QString scrambled = stored("export-password");
        EXPECT_NE(scrambled, typed);
        EXPECT_FALSE(seen.contains(scrambled));
        EXPECT_EQ(TCrypt::DecodePWDEx(scrambled, TCrypt::PasswordSecurityString()), typed);
        seen << scrambled;
    }

    // The show/hide button inside the edit flips the mask.
    auto *show = field<QToolButton>("export-password-show");
    show->click();
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    show->click();
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);

    rebuild().API_Field("export-password", "Export password", QString(), true);
    // The field holds the decoded password behind its mask; text() gives the real text whatever
    // the echo mode is.
    EXPECT_EQ(field<QLineEdit>("export-password")->text(), typed);
}

TEST_F(SettingsBuilders, NumericFieldDropsEverythingButDigits)
{
    frame->API_FieldNumeric("retries", "Retries", "3", 4);
    auto *edit = field<TEditNumeric>("retries");
    EXPECT_EQ(edit->text(), "3");
    edit->clear();
    // Of "1a-2 b3." the letters, the minus, the blank and the point are dropped and 123 is left,
    // both in the edit and in the store.
    QTest::keyClicks(edit, "1a-2 b3.");
    EXPECT_EQ(edit->text(), "123");
    EXPECT_EQ(stored("retries"), "123");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(stored("retries"), "12");
    // The edit holds 12 and may hold four characters, so 3 and 4 still fit while 5 and 6 are
    // ignored.
    QTest::keyClicks(edit, "3456");
    EXPECT_EQ(edit->text(), "1234"); // the maximum length
    EXPECT_EQ(stored("retries"), "1234");

    rebuild().API_FieldNumeric("retries", "Retries", "3", 4);
    EXPECT_EQ(field<TEditNumeric>("retries")->text(), "1234");
}

TEST_F(SettingsBuilders, YesNoFieldStoresItsDefaultWhenTheValueCannotBeRead)
{
    // Text that cannot be read as yes or no. The builder falls back to its default, true, and
    // writes it over the bad value, whereas a text field merely shows its default.
    store("send-mail", "not a number");
    frame->API_FieldBool("send-mail", "Mail", "Send a mail", true);
    QCheckBox *check = field<QCheckBox>("send-mail");
    EXPECT_EQ(check->text(), "Send a mail");
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(TAPIRegistry(SettingsFolder, true).ReadBool("send-mail")); // the default, stored at once

    check->click();
    EXPECT_FALSE(TAPIRegistry(SettingsFolder, true).ReadBool("send-mail"));
    // The default passed is still true, so the unchecked box can only come from the stored value.
    rebuild().API_FieldBool("send-mail", "Mail", "Send a mail", true);
    EXPECT_FALSE(field<QCheckBox>("send-mail")->isChecked());
}

TEST_F(SettingsBuilders, ComboboxSelectsTheStoredItemOrTheDefault)
{
    frame->API_FieldCombobox("mode", "Mode", "slow", "fast;slow;off");
    QComboBox *combo = field<QComboBox>("mode");
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), "slow");
    EXPECT_EQ(frame->findChild<TListBoxItem *>("LBI_mode")->height(), 54);
    EXPECT_FALSE(exists("mode"));

    // The item's text is stored and not its index, so a choice does not depend on the order in
    // which the items are offered.
    combo->setCurrentIndex(2);
    EXPECT_EQ(stored("mode"), "off");
    rebuild().API_FieldCombobox("mode", "Mode", "slow", "fast;slow;off");
    EXPECT_EQ(field<QComboBox>("mode")->currentText(), "off");

    // A stored value that is no longer offered gives the default; a list without ";" is one item.
    rebuild().API_FieldCombobox("mode", "Mode", "only", "only");
    EXPECT_EQ(field<QComboBox>("mode")->count(), 1);
    EXPECT_EQ(field<QComboBox>("mode")->currentText(), "only");
}

TEST_F(SettingsBuilders, TimersStoreMinutesSinceMidnightRaisedToTheirMinimum)
{
    // Times are kept as minutes since midnight: 8 * 60 + 30 is 510 and must be shown as 8:30.
    TAPIRegistry::SetInteger(SettingsFolder, "sync-timer-periodically-start-time", 8 * 60 + 30);
    frame->TimerPeriodically_Afegir("sync", "Synchronise", 0, 0, true, "sync-enabled", false, 6, 0);
    auto *start = field<QTimeEdit>("sync-timer-periodically-start-time");
    auto *repeat = field<QTimeEdit>("sync-timer-periodically-repetitions");
    EXPECT_EQ(start->time(), QTime(8, 30));
    EXPECT_EQ(repeat->time(), QTime(0, 0)); // the default is shown, not stored, nor raised
    EXPECT_FALSE(exists("sync-timer-periodically-repetitions"));
    EXPECT_EQ(stored("sync-timer-periodically-descripcio"), "Synchronise");
    EXPECT_EQ(field<QCheckBox>("sync-enabled")->geometry().topLeft(), QPoint(250, 40));
    EXPECT_FALSE(TAPIRegistry(SettingsFolder, true).ReadBool("sync-enabled"));

    // Midnight is a valid start time, so 0 is stored as it is, unlike the repetition below, which
    // may not be 0.
    start->setTime(QTime(0, 0)); // the minimum of a start time
    EXPECT_EQ(TAPIRegistry::GetInteger(SettingsFolder, "sync-timer-periodically-start-time"), 0);
    repeat->setTime(QTime(2, 15));
    // 2:15 is 2 * 60 + 15 = 135 minutes.
    EXPECT_EQ(TAPIRegistry::GetInteger(SettingsFolder, "sync-timer-periodically-repetitions"), 135);
    repeat->setTime(QTime(0, 0)); // below one minute
    // The raised value has to appear in the edit as well as in the store, or the user would see
    // 0:00 while one minute applies.
    EXPECT_EQ(repeat->time(), QTime(0, 1));
    EXPECT_EQ(TAPIRegistry::GetInteger(SettingsFolder, "sync-timer-periodically-repetitions"), 1);

    rebuild().TimerRepeatedly_Afegir("poll", "Poll", 1, 30);
    auto *frequency = field<QTimeEdit>("poll-timer-repeatedly-frequency");
    // Nothing is stored for this timer yet, so the default of one hour and thirty minutes is
    // shown.
    EXPECT_EQ(frequency->time(), QTime(1, 30));
    frequency->setTime(QTime(0, 0));
    EXPECT_EQ(TAPIRegistry::GetInteger(SettingsFolder, "poll-timer-repeatedly-frequency"), 1);
    EXPECT_EQ(stored("poll-timer-repeatedly-descripcio"), "Poll");
    // No switch was asked for with this timer, so no value for one may turn up in the store.
    EXPECT_FALSE(exists("poll-enabled"));
}

TEST_F(SettingsBuilders, BasicAuthenticatorWithTypeListAndDocumentation)
{
    frame->API_BasicAuthenticator("crm", "CRM", "v1;v2", 40, "Ask the CRM administrator.", "-url", "Address",
                                  "-user", "User", "-pass", "Secret");
    auto *item = field<TListBoxItem>("LBI_crm");
    // The 40 is the height passed for the documentation. Without it and without the type list the
    // item is 116 high, as checked below, so the list accounts for 159 - 116 = 43.
    EXPECT_EQ(item->height(), 159 + 40);
    EXPECT_EQ(field<QComboBox>("crm-api-type")->count(), 2);
    // The type list pushes the fields down by its 43 pixels: 22 + 43 + 18 puts the address at 83,
    // against 40 when there is no list.
    EXPECT_EQ(field<QLineEdit>("crm-url")->geometry(), QRect(16, 22 + 43 + 18, 289, 22));
    EXPECT_EQ(field<QLineEdit>("crm-url")->text(), "https://");
    EXPECT_EQ(field<QLineEdit>("crm-pass")->echoMode(), QLineEdit::Password);
    auto *doc = field<QLabel>("crm-doc");
    EXPECT_EQ(doc->text(), "Ask the CRM administrator.");
    // Qt holds back the resize event of a hidden widget until it is shown, so the item is shown
    // before its new width can move the label.
    item->show();
    item->resize(500, item->height());
    // The label keeps 16 pixels free on both sides and 7 below: in an item of 500 by 199 it is 468
    // wide and starts at 199 - 7 - 34 = 158.
    EXPECT_EQ(doc->geometry(), QRect(16, item->height() - 7 - 34, 500 - 32, 34));

    QTest::keyClicks(field<QLineEdit>("crm-pass"), "pw");
    EXPECT_EQ(TCrypt::DecodePWDEx(stored("crm-pass"), TCrypt::PasswordSecurityString()), "pw");

    // The same item with an empty type list and no documentation: both parts are left out and the
    // fields move up, while the password stored before is still found.
    rebuild().API_BasicAuthenticator("crm", "CRM", QString(), 0, QString(), "-url", "Address", "-user",
                                     "User", "-pass", "Secret");
    EXPECT_EQ(field<TListBoxItem>("LBI_crm")->height(), 116);
    EXPECT_EQ(field<QLineEdit>("crm-url")->geometry().top(), 22 + 18);
    EXPECT_EQ(field<QLineEdit>("crm-pass")->text(), "pw");
    EXPECT_EQ(frame->findChild<QComboBox *>("crm-api-type"), nullptr);
}

TEST_F(SettingsBuilders, OAuth2KeepsItsSecretScrambled)
{
    frame->API_OAuth2("erp", "ERP", "https://erp.example/token", "client_credentials");
    EXPECT_EQ(field<QLineEdit>("erp-api-url")->text(), "https://erp.example/token");
    EXPECT_EQ(field<QLineEdit>("erp-api-oauth2-grant-type")->text(), "client_credentials");
    QTest::keyClicks(field<QLineEdit>("erp-api-oauth2-client-id"), "id7");
    QTest::keyClicks(field<QLineEdit>("erp-api-oauth2-client-secret"), "top");
    // The client id is stored as typed; the secret alone goes through the scrambling.
    EXPECT_EQ(stored("erp-api-oauth2-client-id"), "id7");
    EXPECT_NE(stored("erp-api-oauth2-client-secret"), "top");
    EXPECT_EQ(TCrypt::DecodePWDEx(stored("erp-api-oauth2-client-secret"), TCrypt::PasswordSecurityString()),
              "top");
}

TEST_F(SettingsBuilders, AccountTabsAddWithPlusAndRemoveWithMinus)
{
    store("crm-api-name-1", "main");
    store("crm-api-name-2", "backup");
    // Account 1 gets no address of its own, so it shows the default given to the builder, while
    // account 2 keeps this one.
    store("crm-api-url-2", "https://backup.example");
    frame->API_Multi_BasicAutheticator("crm", "CRM accounts", "https://crm.example", true);
    auto *tabs = field<TAccountTabs>("crm");
    EXPECT_EQ(tabTexts(tabs), QStringList({"1", "2", "+", "-"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(field<QLineEdit>("crm-api-url-1")->text(), "https://crm.example");
    EXPECT_EQ(field<QLineEdit>("crm-api-url-2")->text(), "https://backup.example");
    EXPECT_EQ(field<QLineEdit>("crm-api-basic-auth-password-2")->echoMode(), QLineEdit::Password);

    // With two accounts "+" has index 2. The new account takes that place and becomes the current
    // tab, and "+" moves on to index 3.
    clickTab(tabs, 2); // "+"
    EXPECT_EQ(tabTexts(tabs), QStringList({"1", "2", "3", "+", "-"}));
    EXPECT_EQ(tabs->currentIndex(), 2);
    // An added account starts with the bare scheme and not with the default address that account 1
    // showed.
    EXPECT_EQ(field<QLineEdit>("crm-api-url-3")->text(), "https://");
    QTest::keyClicks(field<QLineEdit>("crm-api-name-3"), "third");
    EXPECT_EQ(stored("crm-api-name-3"), "third");

    rebuild().API_Multi_BasicAutheticator("crm", "CRM accounts", "https://crm.example", true);
    tabs = field<TAccountTabs>("crm");
    // The third account is found again because its name was stored; the names are what the new
    // frame has to go by.
    EXPECT_EQ(tabs->AccountCount(), 3);
    EXPECT_EQ(field<QLineEdit>("crm-api-name-3")->text(), "third");

    // Behind three accounts and "+" the index of "-" is 4. It removes the last account and not the
    // one last selected, empties its stored values and goes back to the first tab.
    clickTab(tabs, 4); // "-"
    EXPECT_EQ(tabTexts(tabs), QStringList({"1", "2", "+", "-"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(stored("crm-api-name-3"), "");
    EXPECT_EQ(frame->findChild<QLineEdit *>("crm-api-name-3"), nullptr);
    // "-" moves down with each removal: index 3 with two accounts, index 2 with one. The second
    // click finds just the first account and leaves it.
    clickTab(tabs, 3);
    clickTab(tabs, 2); // the last two "-" keep the first account
    EXPECT_EQ(tabTexts(tabs), QStringList({"1", "+", "-"}));
    EXPECT_EQ(stored("crm-api-name-1"), "main");
    EXPECT_EQ(tabs->currentIndex(), 0);

    rebuild().API_Multi_BasicAutheticator("crm", "CRM accounts", "https://crm.example", false);
    // The last argument decides whether accounts can be added and removed: without it the "+" and
    // "-" tabs are missing.
    EXPECT_EQ(tabTexts(field<TAccountTabs>("crm")), QStringList({"1"}));
}

TEST_F(SettingsBuilders, SingleAccountOfAnOldInstallationBecomesTheFirstAccount)
{
    // Kept in its scrambled form, because the move to account 1 has to carry that text over
    // unchanged.
    const QString password = TCrypt::EncodeStoredPassword("old", TCrypt::PasswordSecurityString());
    store("crm-api-url", "https://old.example");
    store("crm-api-basic-auth-username", "olduser");
    store("crm-api-basic-auth-password", password);
    // Building the tabs is what moves the values: the keys without a number are copied to the same
    // keys ending in -1.
    frame->API_Multi_BasicAutheticator("crm", "CRM accounts", "https://crm.example", true);
    EXPECT_EQ(stored("crm-api-url-1"), "https://old.example");
    EXPECT_EQ(stored("crm-api-basic-auth-username-1"), "olduser");
    EXPECT_EQ(stored("crm-api-basic-auth-password-1"), password);
    EXPECT_EQ(field<QLineEdit>("crm-api-url-1")->text(), "https://old.example");
    EXPECT_EQ(field<QLineEdit>("crm-api-basic-auth-password-1")->text(), "old");

    // Once account 1 has its own address, the old one is left alone.
    store("crm-api-url", "https://older.example");
    store("crm-api-basic-auth-username", "other");
    rebuild().API_Multi_BasicAutheticator("crm", "CRM accounts", "https://crm.example", true);
    EXPECT_EQ(stored("crm-api-url-1"), "https://old.example");
    // The address of account 1 decides for the whole account, so the changed user name is not
    // taken over either.
    EXPECT_EQ(stored("crm-api-basic-auth-username-1"), "olduser");
}

TEST_F(SettingsBuilders, DeviceTabsAreCountedByTheirAddress)
{
    store("door-api-ip-1", "10.0.0.5");
    store("door-api-ip-2", "10.0.0.6");
    // A name without an address does not make a third device, unlike the account tabs, where names
    // are enough.
    store("door-api-name-3", "not a device count");
    frame->API_Multi_IPPort("door", "Doors", "in;out", true);
    auto *tabs = field<TAccountTabs>("door");
    EXPECT_EQ(tabTexts(tabs), QStringList({"1 (Main Device)", "2", "+", "-"}));
    // No port was stored for this device, so the default is shown.
    EXPECT_EQ(field<QLineEdit>("door-api-port-2")->text(), "9922");
    EXPECT_EQ(field<QComboBox>("door-api-type-2")->count(), 2);

    clickTab(tabs, 2);
    EXPECT_FALSE(field<QLineEdit>("door-api-ip-3")->text().isEmpty()); // the usual private address
    // With three devices "-" is at index 4, and after the first removal at index 3, which leaves
    // the main device alone.
    clickTab(tabs, 4);
    clickTab(tabs, 3);
    EXPECT_EQ(tabTexts(tabs), QStringList({"1 (Main Device)", "+", "-"}));
    EXPECT_EQ(stored("door-api-ip-2"), "");

    rebuild().API_Multi_IPPort("door", "Doors", QString(), false);
    // Here the last argument decides on the words "(Main Device)" and not on the "+" and "-" tabs,
    // which stay. In the account builder the same place controls those tabs.
    EXPECT_EQ(tabTexts(field<TAccountTabs>("door")), QStringList({"1", "+", "-"}));
    EXPECT_EQ(frame->findChild<QComboBox *>("door-api-type-1"), nullptr);
}

TEST_F(SettingsBuilders, ApiKeyTabsCarryTheirAccessCheck)
{
    store("pay-api-name-1", "shop");
    store("pay-api-name-2", "office");
    int checks = 0;
    // The two header names and the address are kept in the tab control, so the check can read them
    // from the control it is handed and needs nothing else from the builder.
    frame->API_Multi_APIKey("pay", "Payments", "https://pay.example", true, "X-Url", "X-Key",
                            [&](TTabControl_amb_Variables *tabs) {
                                ++checks;
                                EXPECT_EQ(tabs->str_1, "https://pay.example");
                                EXPECT_EQ(tabs->str_2, "X-Url");
                                EXPECT_EQ(tabs->str_3, "X-Key");
                            });
    auto *tabs = field<TTabControl_amb_Variables>("pay");
    EXPECT_EQ(tabTexts(tabs), QStringList({"1", "2", "+", "-"}));
    tabs->VerifyAccess();
    // Exactly one run: building the tabs did not start the check by itself, VerifyAccess did.
    EXPECT_EQ(checks, 1);

    QComboBox names;
    // Static, so a list of the account names can be filled from the store without a frame. The
    // first account is selected.
    TFAppConfig::API_Multi_APIKey_GetList("pay", &names);
    EXPECT_EQ(names.count(), 2);
    EXPECT_EQ(names.currentText(), "shop");
    EXPECT_EQ(names.itemText(1), "office");

    QComboBox none;
    TFAppConfig::API_Multi_BasicAutheticator_GetList("nobody", &none);
    EXPECT_EQ(none.count(), 1); // the first name is always there
}

TEST_F(SettingsBuilders, ChangeThatCannotBeStoredIsShownAsAnError)
{
    frame->API_Field("export-url", "Export server", QString(), false);
    store("crm-api-name-1", "main");
    frame->API_Multi_BasicAutheticator("crm", "CRM accounts", "https://crm.example", true);
    // The file is damaged after the builders have run, so that they still find readable settings
    // and it is the later changes that fail.
    QFile settings(TAPIRegistry::FolderLocation(SettingsFolder) + "/settings.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("{ damaged");
    settings.close();

    QTest::keyClick(field<QLineEdit>("export-url"), 'x');
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error: ")) << TMsg::lastMessage().toStdString();
    // Without the reset the second check would pass on the message left by the first.
    TMsg::reset();
    // With a single account "+" has index 1.
    clickTab(field<TAccountTabs>("crm"), 1); // "+"
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error: ")) << TMsg::lastMessage().toStdString();
    // The tab may not be added when its account could not be stored, or the frame would show one
    // that is gone at the next start.
    EXPECT_EQ(field<TAccountTabs>("crm")->AccountCount(), 1);
}

TEST_F(SettingsBuilders, ItemsAppearWithTheOtherSettingsAndAPanelIsOnlyMade)
{
    frame->API_FieldBool("send-mail", "Mail", "Send a mail", false);
    // Gives back an item with its header and height for the caller to fill; like the other items
    // it is hidden at first.
    TListBoxItem *panel = frame->API_Panel("Own panel", 90);
    EXPECT_EQ(panel->height(), 90);
    EXPECT_EQ(panel->Header()->text(), "OWN PANEL");
    EXPECT_TRUE(panel->isHidden());

    // The same item is checked after two opposite calls, so it is shown to follow the arguments
    // both ways and not just to appear once.
    frame->VisualitzarSettings(false, true);
    EXPECT_FALSE(field<TListBoxItem>("LBI_send-mail")->isHidden());
    frame->VisualitzarSettings(true, false);
    EXPECT_TRUE(field<TListBoxItem>("LBI_send-mail")->isHidden());
}

} // namespace
