#include "Bs2Simulator.h"
#include "FreshProfile.h"
#include "base/APIRegistry.h"
#include "base/Msg.h"
#include "base/Parameters.h"
#include "card_screen/UserPhoto.h"
#include "config/Crypt.h"
#include "designer/CardGadgets.h"
#include "designer/PopupGadgets.h"
#include "shell/Main.h"
#include "shell/UsersModel.h"
#include "template_store/Base64.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

std::string UserJson(const char *id, const char *name, bool photo)
{
    QImage image(76, 100, QImage::Format_ARGB32);
    image.fill(Qt::red);
    std::string json = std::string(R"({"user_id":")") + id + R"(","name":")" + name +
                       R"(","user_group_id":{"id":"1","name":"Staff"},"photo_exists":")" +
                       (photo ? "true" : "false") + "\"";
    if (photo)
        json += R"(,"photo":")" + ImageToBase64(image).toStdString() + "\"";
    return json + "}";
}

// The main window logged in to a site of four users, with a template file of its own.
class CardPageTest : public FreshProfileTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp());
        bs2sim::Options options;
        options.users = 0;
        server = std::make_unique<bs2sim::Simulator>(options);
        server->addUserJson(UserJson("1", "Ana Puig", true));
        server->addUserJson(UserJson("2", "Joan Ferrer", false));
        server->addUserJson(UserJson("3", "Marta Puig", true));
        server->addUserJson(UserJson("4", "Pere Puig", false));
        const int port = server->start();
        TAPIRegistry reg(SettingsFolder, true);
        reg.WriteString("bs2-api-protocol", "http");
        reg.WriteString("bs2-api-ip", "127.0.0.1");
        reg.WriteString("bs2-api-port", QString::number(port));
        reg.WriteString("bs2-userid", "admin");
        reg.WriteString("bs2-password", TCrypt::EncodePWDEx("admin", TCrypt::PasswordSecurityString(), 0, 5));
        reg.WriteString("ddbb_path_with_filename", templates.filePath("cards.db"));
        window = std::make_unique<TFMain>(QStringList(), ddbb);
        ASSERT_TRUE(window->UserListShown()) << TMsg::lastMessage().toStdString();
    }

    QString Page() const { return window->findChild<QTabWidget *>("TC")->currentWidget()->objectName(); }
    QTableView *Grid() const { return window->findChild<QTableView *>("SG_users"); }
    TFUserPhoto *Screen() const { return window->FUserPhoto(); }
    QString ShownUser() const { return Screen()->cardFields()->User().UserId(); }

    void Open(int row)
    {
        Grid()->setCurrentIndex(Grid()->model()->index(row, TUsersModel::SC_users_name));
        window->SG_usersCellDblClick(Grid()->currentIndex());
    }

    TDM_PopupGadgets gadgets;
    QTemporaryDir templates;
    TdmDDBB ddbb;
    std::unique_ptr<bs2sim::Simulator> server;
    std::unique_ptr<TFMain> window;
};

TEST_F(CardPageTest, ADoubleClickShowsTheUsersCardWithThePhotoTheServerHas)
{
    Open(0);
    EXPECT_EQ(Page(), "TI_photo_card");
    EXPECT_EQ(ShownUser(), "1");
    EXPECT_EQ(Screen()->photoCard()->Photo().pixel(3, 3), qRgb(255, 0, 0));
    Open(1);
    EXPECT_EQ(ShownUser(), "2");
    EXPECT_TRUE(Screen()->photoCard()->Photo().isNull());
}

TEST_F(CardPageTest, NextAndPreviousStopAtTheEndsOfTheFilteredGrid)
{
    window->findChild<QLineEdit *>("eFiltre")->setText("Puig");
    window->btnFiltreClick();
    ASSERT_EQ(Grid()->model()->rowCount(), 3);
    Open(0);
    Screen()->btnPreviousUser()->click();
    EXPECT_EQ(ShownUser(), "1");
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        Screen()->btnNextUseer()->click();
        seen << ShownUser();
    }
    EXPECT_EQ(seen, QStringList({"3", "4", "4"}));
    Screen()->btnPreviousUser()->click();
    EXPECT_EQ(ShownUser(), "3");
}

TEST_F(CardPageTest, LeavingTheCardPageDropsAnUnsavedChange)
{
    Open(0);
    Screen()->cardFields()->Afegir("name");
    Screen()->CardTemplateModifyed(true);
    Screen()->btnExit()->click();
    EXPECT_EQ(Page(), "TI_aplicacio");
    EXPECT_EQ(Screen()->cardFields()->Count(), 0);
    EXPECT_FALSE(Screen()->Modified());
}

} // namespace
