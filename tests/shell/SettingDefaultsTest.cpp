// Every default lives in the setting-names table: on a fresh profile each reader gives the table's.
#include "FreshProfile.h"
#include "base/APIRegistry.h"
#include "base/SettingNames.h"
#include "camera/CameraSettings.h"
#include "card_screen/UserPhoto.h"
#include "config/ConnectionSettings.h"
#include "config/WindowGeometry.h"
#include "designer/CardGadgets.h"
#include "designer/PopupGadgets.h"
#include "server_api/BS2_API.h"
#include "shell/AppBottomPanel.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Adds nothing to the fresh profile of its base; it only gives the suite its own name.
class SettingDefaults : public FreshProfileTest
{
};

TEST_F(SettingDefaults, AFreshProfileReadsEachDefaultOfTheTable)
{
    // Nothing is written to the profile here before the readers are built, so what they give must
    // be their defaults.
    TAPIRegistry reg(SettingsFolder, true);
    TCameraSettings camera(reg);
    const TWindowGeometry geometry = TWindowGeometry::Read(reg, 798, 535);

    QTabWidget pages;
    // The tab widget takes ownership of both pages when they are added, so they are not deleted
    // here.
    auto *config = new QWidget;
    auto *list = new QWidget;
    pages.addTab(config, QString());
    pages.addTab(list, QString());
    TFAppBottomPanel panel;
    panel.Inicialitzar(&pages, config, list, nullptr, nullptr, nullptr, helpMultiLanguage);

    // Declared before the screen that is given them, so they are destroyed after it.
    TDM_PopupGadgets gadgets;
    TdmDDBB ddbb;
    TCardLog cardLog(ddbb);
    TFUserPhoto screen(ddbb, cardLog, gadgets);
    TDM_BS2API api(nullptr);
    QTemporaryDir templates;
    screen.Inicialitza(&api, templates.filePath("cards.db"));

    // Defaults are compared as text, as the table holds them. This form keeps six significant
    // digits: 30000 gives "30000", but 1000000 would give "1e+06" and not match a plain number in
    // the table.
    const auto number = [](double value) { return QString::number(value); };
    // Pairs each key with the code that reads it in the program. The back side is asked for with
    // isHidden because the screen is never shown, and isVisible would be false whatever the
    // setting.
    const struct
    {
        const TSettingKey &key;
        std::function<QString()> read;
    } readers[] = {
        {Setting::Language, [&] { return panel.findChild<QComboBox *>("CB_Language")->currentText(); }},
        {Setting::LastCard, [&] { return screen.cardFields()->CardName(); }},
        {Setting::DesignBackSide,
         [&] { return screen.findChild<QComboBox *>("cbFrontBackCard")->isHidden() ? "0" : "1"; }},
        {Setting::CameraDevice, [&] { return number(camera.Device()); }},
        {Setting::CameraBrightness, [&] { return number(camera.Brightness()); }},
        {Setting::CameraContrast, [&] { return number(camera.Contrast()); }},
        {Setting::WindowLeft, [&] { return number(geometry.Left); }},
        {Setting::WindowTop, [&] { return number(geometry.Top); }},
        {Setting::WindowState, [&] { return number(geometry.WindowState); }},
        {Setting::ApiProtocol, [&] { return TConnectionSettings::Load(reg).Protocol(); }},
        {Setting::ApiTimeout, [&] { return number(TransferTimeoutSetting(reg)); }},
        {Setting::ApiRequestLimit, [&] { return number(RequestTimeLimitSetting(reg)); }},
    };
    for (const auto &reader : readers) {
        SCOPED_TRACE(reader.key.Name);
        // The expected value comes from the table itself, so a default changed there needs no edit
        // here, while a reader that falls back to a different value fails under its key's name.
        EXPECT_EQ(reader.read(), QString::fromLatin1(reader.key.Default));
    }
}

} // namespace
