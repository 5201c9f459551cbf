/*
 * Lets the operator choose whether written cards are registered and with which card type and
 * Wiegand format, and stores the choice on each change. The constructor fills the controls from
 * the stored settings, so the panel is usable before there is a login. The button fetches the
 * server's card types and formats and refills both lists, keeping the current selections where the
 * server still offers them. Save reads the controls back into the settings; the item data of the
 * lists carries the stored keys, while the item text is only for display.
 */
#include "encoder/CardRegistrationPanel.h"

#include "base/Exception.h"
#include "canvas/BusyCursor.h"
#include "canvas/PlainText.h"
#include "encoder/CardRegistration.h"
#include "server_api/BS2_API.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The key goes in as item data beside the label, so Save finds the same value whether the list
// holds the stored item or the server's rows. With nothing stored the list stays empty and its
// current data reads as an empty string.
QComboBox *Choice(QWidget *parent, const char *name, const QString &saved)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setMinimumWidth(200);
    // Until the server is asked, the stored choice stands for itself.
    if (!saved.isEmpty())
        combo->addItem(saved + " (as stored)", saved);
    return combo;
}

// Refills a choice with the server's rows, keeping the stored one selected when the server has it.
void Fill(QComboBox *combo, const QList<QPair<QString, QString>> &rows)
{
    // Taken before clear, which drops the items and the selection with them.
    const QString current = combo->currentData().toString();
    combo->clear();
    for (const auto &[text, key] : rows)
        combo->addItem(text, key);
    // findData gives -1 when the server no longer has the key, and qMax turns that into 0, so the
    // first row is selected instead of none.
    combo->setCurrentIndex(qMax(0, combo->findData(current)));
}

} // namespace

TCardRegistrationPanel::TCardRegistrationPanel(TServer server, QWidget *parent)
    : QWidget(parent), FServer(std::move(server))
{
    setObjectName("CardRegistrationPanel");
    const TCardRegistrationSettings settings = TCardRegistrationSettings::Read();
    cbRegisterCards =
        new QCheckBox("Register written cards on the server and add them to the user's cards", this);
    cbRegisterCards->setObjectName("cbRegisterCards");
    // Set before the signals are connected below, so opening the panel does not write the settings
    // back.
    cbRegisterCards->setChecked(settings.enabled);
    CB_register_card_type =
        Choice(this, "CB_register_card_type",
               TCardRegistrationSettings::CardTypeKey(settings.cardTypeId, settings.cardTypeType));
    CB_register_wiegand = Choice(this, "CB_register_wiegand", settings.wiegandFormatId);
    btnRegisterList = new QPushButton("List from the server", this);
    btnRegisterList->setObjectName("btnRegisterList");
    L_register_status = PlainLabel(QString(), this);
    L_register_status->setObjectName("L_register_status");
    L_register_status->setWordWrap(true);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cbRegisterCards, 0, 0, 1, 3);
    layout->addWidget(PlainLabel("Card type", this), 1, 0);
    layout->addWidget(CB_register_card_type, 1, 1);
    layout->addWidget(btnRegisterList, 1, 2);
    layout->addWidget(PlainLabel("Wiegand format", this), 2, 0);
    layout->addWidget(CB_register_wiegand, 2, 1);
    layout->addWidget(L_register_status, 3, 0, 1, 3);
    // Column 3 holds no widget and takes the spare width, which keeps the controls together on the
    // left.
    layout->setColumnStretch(3, 1);

    connect(cbRegisterCards, &QCheckBox::toggled, this, &TCardRegistrationPanel::Save);
    // The activated signal comes only from the operator's own choice, not from items added or
    // selected in code, so refilling a list does not call Save halfway through.
    connect(CB_register_card_type, QOverload<int>::of(&QComboBox::activated), this,
            &TCardRegistrationPanel::Save);
    connect(CB_register_wiegand, QOverload<int>::of(&QComboBox::activated), this,
            &TCardRegistrationPanel::Save);
    connect(btnRegisterList, &QPushButton::clicked, this, &TCardRegistrationPanel::btnRegisterListClick);
}

void TCardRegistrationPanel::Save()
{
    TCardRegistrationSettings settings;
    settings.enabled = cbRegisterCards->isChecked();
    // The reverse of CardTypeKey: "id/type" gives two parts, while an empty list gives a single
    // empty one and leaves the type unset.
    const QStringList type = CB_register_card_type->currentData().toString().split('/');
    if (type.size() == 2) {
        settings.cardTypeId = type[0];
        settings.cardTypeType = type[1];
    }
    settings.wiegandFormatId = CB_register_wiegand->currentData().toString();
    try {
        settings.Write();
        // The settings are stored even when incomplete; this only tells the operator what is left
        // to choose, since Register refuses cards until both are set.
        if (settings.enabled && (settings.cardTypeId.isEmpty() || settings.wiegandFormatId.isEmpty()))
            L_register_status->setText(
                "Choose the card type and the Wiegand format too: press \"List from the "
                "server\" to see the server's.");
    } catch (const Exception &e) {
        L_register_status->setText("The choice is not stored: " + e.Message());
    }
}

void TCardRegistrationPanel::btnRegisterListClick()
{
    // Asked anew on each click, because the login may come or go while the panel is open. The
    // first test is for an empty function, which would throw if called.
    TDM_BS2API *api = FServer ? FServer() : nullptr;
    if (!api) {
        L_register_status->setText("There is no connection to the server yet: pass the login test first.");
        return;
    }
    try {
        const TBusyCursor busy;
        TResponse response;
        TCardTypes types;
        api->getCardTypes(response, types);
        if (!response.ok)
            throw Exception("the server did not list its card types: " + response.message);
        TWiegandFormats formats;
        api->getWiegandFormats(response, formats);
        if (!response.ok)
            throw Exception("the server did not list its Wiegand formats: " + response.message);
        // Reached only when both requests succeeded, so a failure in either leaves the two lists
        // and their selections as they were.
        QList<QPair<QString, QString>> typeRows, formatRows;
        for (const auto &type : types.cardType)
            typeRows.append({type->Name(), TCardRegistrationSettings::CardTypeKey(type->Id(), type->Type())});
        for (const auto &format : formats.wiegandFormat)
            formatRows.append({format->Name(), format->Id()});
        Fill(CB_register_card_type, typeRows);
        Fill(CB_register_wiegand, formatRows);
        // Refilling may have moved a selection to the first row without any signal, so the choices
        // now shown are stored explicitly.
        Save();
        L_register_status->setText(QString("The server offers %1 card types and %2 Wiegand formats.")
                                       .arg(typeRows.size())
                                       .arg(formatRows.size()));
    } catch (const Exception &e) {
        L_register_status->setText("The server's choices could not be listed: " + e.Message() +
                                   ". Check the connection, then press the button again.");
    }
}
