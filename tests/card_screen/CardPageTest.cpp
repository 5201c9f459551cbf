/*
 * Drives a whole main window against a simulated server on a local port and checks the card page:
 * opening a user's card, stepping through the filtered list, leaving with unsaved changes and
 * losing the template file. SetUp writes the connection and template settings before it constructs
 * the window, because the user list must already be showing once construction ends. The tests act
 * through widgets found by object name and read the outcome from the page, the template store and
 * the last message TMsg recorded. An answer to a question has to be queued before the action that
 * raises it.
 */
#include "Bs2Simulator.h"
#include "FreshProfile.h"
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "canvas/Msg.h"
#include "card_screen/UserPhoto.h"
#include "config/Crypt.h"
#include "designer/CardGadgets.h"
#include "server_api/BS2_API.h"
#include "shell/Main.h"
#include "shell/ProgramParts.h"
#include "shell/UsersModel.h"
#include "template_store/Base64.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Joins the JSON by plain concatenation, so id and name must not hold quotes or backslashes. The
// photo is solid red, so one pixel is enough to recognise it.
std::string UserJson(const char *id, const char *name, bool photo)
{
    QImage image(76, 100, QImage::Format_ARGB32);
    image.fill(Qt::red);
    std::string json = std::string(R"({"user_id":")") + id + R"(","name":")" + name +
                       R"(","user_group_id":{"id":"1","name":"Staff"},"photo_exists":")" +
                       (photo ? "true" : "false") + "\"";
    // A user without a photo gets no "photo" key at all, not an empty one.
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
        // A fatal failure in the base SetUp only returns from that function. The macro makes this
        // one return as well, so no window is built on a half-prepared profile.
        ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp());
        bs2sim::Options options;
        options.users = 0;
        server = std::make_unique<bs2sim::Simulator>(options);
        // Ids and names sort the same way, so row n holds user n + 1. Three of the four match
        // "Puig"; user 2 does not, which leaves a gap for the filter test to step over.
        server->addUserJson(UserJson("1", "Ana Puig", true));
        server->addUserJson(UserJson("2", "Joan Ferrer", false));
        server->addUserJson(UserJson("3", "Marta Puig", true));
        server->addUserJson(UserJson("4", "Pere Puig", false));
        // The port is known only after the start, so the server must run before the settings are
        // written.
        const int port = server->start();
        TAPIRegistry reg(SettingsFolder, true);
        reg.WriteString("bs2-api-protocol", "http");
        reg.WriteString("bs2-api-ip", "127.0.0.1");
        reg.WriteString("bs2-api-port", QString::number(port));
        reg.WriteString("bs2-userid", "admin");
        reg.WriteString("bs2-password", TCrypt::EncodePWDEx("admin", TCrypt::PasswordSecurityString(), 0, 5));
        reg.WriteString("ddbb_path_with_filename", templates.filePath("cards.db"));
        window = std::make_unique<TFMain>(QStringList(), TProgramParts{ddbb, cardLog, client, {}, {}});
        ASSERT_TRUE(window->UserListShown()) << TMsg::lastMessage().toStdString();
    }

    QString Page() const { return window->findChild<QTabWidget *>("TC")->currentWidget()->objectName(); }
    QTableView *Grid() const { return window->findChild<QTableView *>("SG_users"); }
    TFUserPhoto *Screen() const { return window->FUserPhoto(); }
    // Taken from the card itself, not from the grid, so that a test can compare the two.
    QString ShownUser() const { return Screen()->cardFields()->User().UserId(); }

    // Reads the id column of the current row, whichever column is current.
    QString FUsersModelRowUser() const
    {
        return Grid()->model()->index(Grid()->currentIndex().row(), TUsersModel::SC_id).data().toString();
    }

    // Calls the double-click handler directly instead of sending mouse events. The row counts in
    // the grid as filtered at that moment.
    void Open(int row)
    {
        Grid()->setCurrentIndex(Grid()->model()->index(row, TUsersModel::SC_users_name));
        window->SG_usersCellDblClick(Grid()->currentIndex());
    }

    // Members are destroyed in reverse order: the window goes first, while the server, client,
    // card log and store still exist, and the directory goes last, after the store that keeps a
    // file in it.
    QTemporaryDir templates;
    TdmDDBB ddbb;
    TCardLog cardLog{ddbb};
    TDM_BS2API client{nullptr};
    std::unique_ptr<bs2sim::Simulator> server;
    std::unique_ptr<TFMain> window;
};

TEST_F(CardPageTest, ADoubleClickShowsTheUsersCardWithThePhotoTheServerHas)
{
    Open(0);
    EXPECT_EQ(Page(), "TI_photo_card");
    EXPECT_EQ(ShownUser(), "1");
    EXPECT_EQ(Screen()->photoCard()->Photo().pixel(3, 3), qRgb(255, 0, 0));
    // User 2 comes after user 1 on purpose: a red photo left over from the first card would show
    // here.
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
    // Row 0 has no row before it, so the click must leave user 1 shown.
    Screen()->btnPreviousUser()->click();
    EXPECT_EQ(ShownUser(), "1");
    // The filter leaves users 1, 3 and 4. From 1 the clicks reach 3, then 4, and the third has
    // nowhere to go, so 4 is seen twice.
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        Screen()->btnNextUseer()->click();
        seen << ShownUser();
    }
    EXPECT_EQ(seen, QStringList({"3", "4", "4"}));
    // One step back from the end gives 3, which shows that the extra click was not counted.
    Screen()->btnPreviousUser()->click();
    EXPECT_EQ(ShownUser(), "3");
}

TEST_F(CardPageTest, LeavingTheCardPageDropsAnUnsavedChangeWhenTheOperatorDiscardsIt)
{
    Open(0);
    Screen()->cardFields()->Afegir("name");
    TMsg::setNextAnswer(QMessageBox::Discard);
    Screen()->btnExit()->click();
    EXPECT_TRUE(TMsg::lastMessage().contains("has changes that are not saved"))
        << TMsg::lastMessage().toStdString();
    EXPECT_EQ(Page(), "TI_aplicacio");
    // The added "name" field must be gone, not merely hidden with the page.
    EXPECT_EQ(Screen()->cardFields()->Count(), 0);
    EXPECT_FALSE(Screen()->Modified());
}

TEST_F(CardPageTest, ATemplateFileThatDoesNotOpenLeavesNoHalfCardAndTheTemplateButtonsSaySo)
{
    const QString damaged = templates.filePath("damaged.db");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 25 bytes repeated 200 times make a 5000-byte file that is plain text.
    file.write(QByteArray("this is no template file\n").repeated(200));
    file.close();
    // Another program holds this one.
    TdmDDBB holder;
    // The holder lives until the test ends, so its file stays taken through the "locked" round.
    holder.connectar(templates.filePath("held.db"));
    const std::pair<const char *, QString> cases[] = {{"damaged", damaged},
                                                      {"gone", templates.filePath("gone/cards.db")},
                                                      {"locked", templates.filePath("held.db")}};
    for (const auto &[label, path] : cases) {
        // Each round starts from a good card, since the path points at cards.db here: SetUp set it
        // for the first round, and the end of each round sets it back.
        Open(0);
        const QString lastCard = TAPIRegistry::GetString(SettingsFolder, Setting::LastCard.Name);
        TAPIRegistry::SetString(SettingsFolder, Setting::DatabasePath.Name, path);
        TMsg::reset();
        Screen()->btnExit()->click();
        EXPECT_TRUE(TMsg::lastMessage().contains(path)) << label << ": " << TMsg::lastMessage().toStdString();
        EXPECT_EQ(Page(), "TI_photo_card") << label;
        for (const char *name :
             {"btnSave", "btnSaveAs", "btnUndo", "btnCardList", "btnPrint", "btnExportPdf"}) {
            auto *button = Screen()->findChild<QToolButton *>(name);
            // Cleared for each button, so that the message of the one before cannot satisfy the
            // check.
            TMsg::reset();
            button->setEnabled(true); // Undo is dimmed, yet a click must not reach a half-built card
            button->click();
            EXPECT_TRUE(TMsg::lastMessage().contains("\"" + path + "\" is not open"))
                << label << ", " << name << ": " << TMsg::lastMessage().toStdString();
        }
        EXPECT_TRUE(Screen()->findChild<QToolButton *>("btnSave")->toolTip().contains("is not open"))
            << label;
        // A failed opening must not change which card is remembered as the last one.
        EXPECT_EQ(TAPIRegistry::GetString(SettingsFolder, Setting::LastCard.Name), lastCard) << label;
        // Another user's card is told, not half shown.
        TMsg::reset();
        Open(1);
        EXPECT_TRUE(TMsg::lastMessage().contains("is not open")) << label;

        // The file back: the screen works again.
        TAPIRegistry::SetString(SettingsFolder, Setting::DatabasePath.Name, templates.filePath("cards.db"));
        Screen()->btnExit()->click();
        EXPECT_EQ(Page(), "TI_aplicacio") << label;
        EXPECT_EQ(Screen()->findChild<QToolButton *>("btnSave")->toolTip(), "Save") << label;
        // An assertion, because the next round depends on a card being there.
        ASSERT_NE(Screen()->cardFields(), nullptr) << label;
    }
}

// Five ways of leaving times three answers, less the one skipped below, make 14 rounds.
TEST_F(CardPageTest, LeavingAModifiedTemplateAsksToSaveDiscardOrCancel)
{
    struct Leave
    {
        const char *label;
        // Chosen so that the move has a target: "previous user" starts from row 1, as row 0 has
        // nothing before it.
        int from; // the row whose card is shown
        std::function<void()> act;
        std::function<bool()> left;
    };
    // Closing the window must stay the last entry: the loop recognises it by its position, and the
    // other entries need the window open.
    const Leave leaves[] = {
        {"back to the user list", 0, [&] { Screen()->btnExit()->click(); },
         [&] { return Page() == "TI_aplicacio"; }},
        {"next user", 0, [&] { Screen()->btnNextUseer()->click(); }, [&] { return ShownUser() == "2"; }},
        {"previous user", 1, [&] { Screen()->btnPreviousUser()->click(); },
         [&] { return ShownUser() == "1"; }},
        {"double-click on another user", 0,
         [&] {
             const QModelIndex other = Grid()->model()->index(2, TUsersModel::SC_users_name);
             Grid()->setCurrentIndex(other);
             window->SG_usersCellDblClick(other);
         },
         [&] { return ShownUser() == "3"; }},
        {"closing the window", 0, [&] { window->close(); }, [&] { return !window->isVisible(); }},
    };
    // The closing case is judged by isVisible(), so a window that was never shown would count as
    // closed.
    window->show();
    auto *orientation = Screen()->findChild<QComboBox *>("cbOrientation");
    const QString name = Screen()->cardFields()->CardName();
    // Asks the store and not the screen, so an unsaved choice does not show up here.
    const auto stored = [&] { return ddbb.CardSideRead(name, CardLayout::Front).orientation; };
    for (const Leave &leave : leaves)
        for (const QMessageBox::StandardButton answer :
             {QMessageBox::Cancel, QMessageBox::Discard, QMessageBox::Save}) {
            const std::string label = std::string(leave.label) + ", answer " + std::to_string(answer);
            const bool closing = &leave == &leaves[std::size(leaves) - 1];
            if (closing && answer == QMessageBox::Discard)
                continue; // a window closes once: Cancel, then Save
            Open(leave.from);
            const QString before = stored();
            // Picks an entry other than the current one, whatever earlier rounds saved; setting
            // the same index would change nothing.
            orientation->setCurrentIndex(orientation->currentIndex() == 0 ? 1 : 0);
            const QString changed = orientation->currentText();
            ASSERT_TRUE(Screen()->Modified()) << label;
            TMsg::reset();
            TMsg::setNextAnswer(answer);
            leave.act();
            if (!window->isVisible())
                ddbb.connectar(templates.filePath("cards.db")); // closing let the file go
            EXPECT_TRUE(TMsg::lastMessage().contains("\"" + name + "\" has changes that are not saved"))
                << label << ": " << TMsg::lastMessage().toStdString();
            if (answer == QMessageBox::Cancel) {
                EXPECT_FALSE(leave.left()) << label;
                EXPECT_TRUE(Screen()->Modified()) << label;
                EXPECT_EQ(orientation->currentText(), changed) << label;
                EXPECT_EQ(stored(), before) << label;
                // The list still points at the user whose card is shown.
                EXPECT_EQ(FUsersModelRowUser(), ShownUser()) << label;
                Screen()->cardFields()->CardTemplate_Load(); // as it was, for the next answer
            } else {
                EXPECT_TRUE(leave.left()) << label;
                EXPECT_FALSE(Screen()->Modified()) << label;
                // With A stored and B chosen on the screen, Save must leave B in the store and
                // Discard must leave A.
                EXPECT_EQ(stored(), answer == QMessageBox::Save ? changed : before) << label;
            }
        }
    EXPECT_FALSE(window->isVisible());
}

} // namespace
