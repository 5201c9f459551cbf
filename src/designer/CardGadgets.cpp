/*
 * Puts the card document on the canvas and the grid, and turns what the user does there into calls
 * on the document. FItems holds one canvas item per field of the shown side, in the document's
 * order, so a row means the same field in the items, the document and the model. Edits go to the
 * document, and its signals bring them back to the screen; FBuilding is set while the screen is
 * being filled, so that filling it is not taken for an edit. Template operations go through the
 * document too, and NewUser supplies the values the fields show.
 */
#include "designer/CardGadgets.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "canvas/ButtonPopup.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"
#include "canvas/SettingsSave.h"
#include "card/CardRenderer.h"
#include "card/Placeholders.h"
#include "card/TextPaint.h"
#include "designer/CardListBox.h"
#include "designer/CardUser.h"
#include "designer/PopupGadgets.h"
#include "designer/TextItem.h"
#include "server_api/BS2_API.h"
#include "template_store/Base64.h"

#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Reads the user back and compares the stored photo with the very text that was sent. A failed
// reading counts as no, so the caller then reports its own failure.
bool ServerHoldsPhoto(TDM_BS2API &api, const QString &userId, const QString &photo)
{
    try {
        TUser stored;
        TResponse response;
        api.getUser(response, stored, userId);
        return response.ok && stored.Photo() == photo;
    } catch (const Exception &) {
        return false;
    }
}

// A blank name would be a blank entry of the template list: refused as a taken one is.
bool BlankName(const QString &name)
{
    return name.trimmed().isEmpty();
}

} // namespace

const QString TCardFields::DefaultCardName = QString::fromLatin1(Setting::LastCard.Default);

TPhotoCard::TPhotoCard(QGraphicsItem *parent) : TCanvasImage(parent)
{
    // Presses belong to the card image below, which offers them to the frames.
    setAcceptedMouseButtons(Qt::NoButton);
}

void TPhotoCard::SetPhoto(const QImage &photo)
{
    // A null photo clears both the kept image and the picture; BoundedPicture is not called for
    // it.
    FPhoto = photo.isNull() ? QImage() : BoundedPicture(photo);
    SetPicture(FPhoto.isNull() ? QPixmap() : QPixmap::fromImage(FPhoto));
}

void TPhotoCard::FollowFrame(const QRectF &frame)
{
    // The item is placed before the callback runs, so a listener finds it in its new frame.
    setPos(frame.topLeft());
    SetSize(frame.size());
    if (OnFrameFollowed)
        OnFrameFollowed(frame);
}

TCardField::TCardField(QGraphicsScene *layout, QWidget *popupOwner, const TDM_PopupGadgets &gadgets,
                       const QRectF &rec, const TTextSettings &txt, TEventModifyed procedure_modifyed)
    : OnModifyed(std::move(procedure_modifyed)), FPopupOwner(popupOwner), FGadgets(gadgets)
{
    // The text goes in first so that its frame lies over it.
    Text = new TText;
    Text->SetSettings(txt);
    layout->addItem(Text);
    RCapture = new TRectangle;
    layout->addItem(RCapture);
    RCaptureSize = new TRectangle;
    RCaptureSize->SetGeometry(QRectF(0, 0, HandleSize, HandleSize));
    RCapture->SetSizeRec(RCaptureSize);
    RCapture->SetControl(Text);
    RCapture->SetGeometry(rec);

    MenuButton = new TButtonPopup;
    MenuButton->setObjectName("btnFieldMenu");
    MenuButton->setArrowType(Qt::DownArrow);
    MenuButton->setFixedSize(int(MenuButtonWidth), int(HandleSize));
    // Pressed comes before the click that opens the popup.
    QObject::connect(MenuButton, &QToolButton::pressed, MenuButton, [this] { BuildGadget(); });
    // The proxy is a child of the frame and owns the button once it is set, so deleting RCapture
    // deletes both.
    FMenuProxy = new QGraphicsProxyWidget(RCapture);
    FMenuProxy->setWidget(MenuButton);
    // Just left of the frame, so it never covers the first letters of a left-aligned text.
    FMenuProxy->setPos(-MenuButtonWidth, 0);
    // The button stays fully visible on the translucent frame.
    FMenuProxy->setFlag(QGraphicsItem::ItemIgnoresParentOpacity);
    // Drawn once, not through the widget at every repaint while frames are dragged.
    FMenuProxy->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
}

void TCardField::BuildGadget()
{
    // The popup and its gadget are made at the first press and kept, so a field whose menu is
    // never opened costs neither.
    if (gadgetText)
        return;
    FPopup = new TPopup(MenuButton, FPopupOwner);
    gadgetText = FGadgets.CreateGadgetText(
        FPopup, Text->Settings(),
        [this](const TTextSettings &style) {
            if (OnStyleEdited)
                OnStyleEdited(style);
        },
        [this] {
            if (OnModifyed)
                OnModifyed(true);
        });
    // The kind of the field was usually shown before this gadget existed; the remembered flag
    // brings the gadget up to date.
    gadgetText->SetSymbologyVisible(FSymbologyVisible);
    auto *popupLayout = new QVBoxLayout(FPopup);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    popupLayout->addWidget(gadgetText);
    FPopup->setFixedSize(gadgetText->sizeHint());
    MenuButton->SetPopup(FPopup);
}

void TCardField::SetSymbologyVisible(bool visible)
{
    FSymbologyVisible = visible;
    if (gadgetText)
        gadgetText->SetSymbologyVisible(visible);
}

void TCardField::ShowStyle(const TTextSettings &style)
{
    // A style chosen in the gadget comes back here by way of the document, and then the text may
    // have it already. A style that comes from elsewhere, such as an undone step, also has to
    // reach the gadget.
    if (Text->Settings() != style)
        Text->SetSettings(style);
    if (gadgetText)
        gadgetText->FollowStyle(style);
}

TCardField::~TCardField()
{
    // The gadget is a child of the popup through its layout. Deleted first, it leaves its parent,
    // so the popup does not delete it a second time.
    delete gadgetText;
    delete FPopup;
    delete RCapture; // with its size handle and menu button
    delete Text;
}

// The model gets a callback into this object while it is still being constructed. That works
// because the model's constructor copies the fields and asks for no value.
TCardFields::TCardFields(TDM_BS2API *t_gAPI, TdmDDBB &ddbb, const TDM_PopupGadgets &gadgets, QTableView *t_sg,
                         TCanvasImage *t_imgCard, QGraphicsScene *t_layout, TRectangle *r_photo_card,
                         TPhotoCard *i_photo_card, QComboBox *t_cbOrientation,
                         TEventModifyed procedure_modifyed)
    : OnModifyed(std::move(procedure_modifyed)), gAPI(t_gAPI), FDDBB(ddbb), FGadgets(gadgets),
      FDocument(ddbb), sg(t_sg),
      FModel(new TCardFieldsModel(
          FDocument, [this](const QString &kind) { return FieldValue(kind); }, this)),
      imgCard(t_imgCard), layout(t_layout), rPhotoCard(r_photo_card), iPhotoCard(i_photo_card),
      cbOrientation(t_cbOrientation), FUser(std::make_unique<TUser>())
{
    rPhotoCard->hide();
    iPhotoCard->hide();
    // The model connected to the document in its own constructor, before these connections, and Qt
    // calls slots in the order of connection. So its rows are up to date when the items built here
    // report their symbol problems to it.
    connect(&FDocument, &TCardDocument::DesignReset, this, &TCardFields::ShowShown);
    connect(&FDocument, &TCardDocument::ShownSideChanged, this, &TCardFields::ShowShown);
    connect(&FDocument, &TCardDocument::SideChanged, this, &TCardFields::SideChanged);
    connect(&FDocument, &TCardDocument::FieldAdded, this, &TCardFields::FieldAdded);
    connect(&FDocument, &TCardDocument::FieldRemoved, this, &TCardFields::FieldRemoved);
    connect(&FDocument, &TCardDocument::FieldChanged, this, [this](int side, int row) {
        if (side == FDocument.ShownSide())
            ShowRow(row);
    });
    connect(&FDocument, &TCardDocument::NameChanged, this, [this](const QString &name) {
        if (textCardList)
            textCardList->setText(name);
    });
    // A text of a later version has no item in the box; it stays as it was read.
    connect(cbOrientation, &QComboBox::currentIndexChanged, this, [this](int index) {
        // SideChanged sets this box as well; FBuilding keeps that from going to the document as a
        // choice of the user.
        if (!FBuilding && index >= 0)
            FDocument.SetOrientation(cbOrientation->currentText());
    });
    FModel->OnKindChosen = [this](int row, const QString &kind) { ChooseKind(row, kind); };
    sg->setModel(FModel);
    // The photo frame is shared by the fields, so the row is looked up at each move: the first
    // photo field of the shown side takes the frame.
    iPhotoCard->OnFrameFollowed = [this](const QRectF &frame) {
        const int row = FBuilding ? -1 : PhotoRow();
        if (row >= 0)
            FDocument.SetFieldRect(row, frame);
    };
}

TCardFields::~TCardFields()
{
    // The photo item is not deleted here and may still follow its frame later, so its callback
    // into this object goes first.
    iPhotoCard->OnFrameFollowed = nullptr;
    FItems.clear();
    delete FCardListPopup;
    delete FCardName;
    FDDBB.desconnectar();
}

void TCardFields::CreateCardList(QWidget *AOwner, const QString &bbdd, TButtonPopup *t_btnCardList,
                                 QLabel *t_textCardList, const TImageList &imgList, int imgOK, int imgNOK)
{
    // The store has to be connected before its names are read for the list, and the list, the
    // label and the name box have to exist before the first template is loaded at the end.
    FDDBB.connectar(bbdd);
    btnCardList = t_btnCardList;
    textCardList = t_textCardList;
    FModel->SetGlyphs(imgList, imgNOK);

    FCardListPopup = new TPopup(btnCardList, AOwner);
    FCardListTemplate = new TCardListBox(FCardListPopup, 120, 200);
    // The click handler knows these two entries by their rows, 0 and 1, so they have to come
    // first; templates start at row 2.
    new TCardListBoxItem(FCardListTemplate, "New Card", {true, false, false}, 0xFF000000, 14);
    new TCardListBoxItem(FCardListTemplate, "Delete Card", {true, false, false}, 0xFF000000, 14);
    for (const QString &name : FDDBB.CardsRead())
        AddListEntry(name);
    connect(FCardListTemplate->ListBox(), &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // An exception must not leave a slot into Qt's event loop, so failures end here as a
        // message.
        try {
            const int row = FCardListTemplate->ListBox()->row(item);
            if (row == 0)
                CardTemplate_New();
            else if (row == 1)
                CardTemplate_Delete();
            else
                CardTemplate_Load(item->text());
        } catch (const Exception &e) {
            TMsg::ShowError(e.Message());
        }
    });
    FCardListPopup->setFixedSize(FCardListTemplate->size());
    FCardListPopup->SetTag(1);
    btnCardList->SetPopup(FCardListPopup);

    FCardName = new TCardName(AOwner, imgList, imgOK, imgNOK);

    FUser = std::make_unique<TUser>();
    CardTemplate_Load(TCardDocument::LastCard());
    Notify(false);
}

void TCardFields::AddListEntry(const QString &name)
{
    new TCardListBoxItem(FCardListTemplate, name, {}, 0xFF000000, 14);
}

void TCardFields::CloseCardList()
{
    if (FCardListPopup)
        FCardListPopup->SetIsOpen(false);
}

void TCardFields::Notify(bool isModifyed)
{
    if (OnModifyed)
        OnModifyed(isModifyed);
}

QString TCardFields::CardName() const
{
    // This is the name on the label, empty until CreateCardList has supplied one.
    return textCardList ? textCardList->text() : QString();
}

void TCardFields::StoreLastCard()
{
    // Runs after a load, a save and a save under another name; with FRemembersCard off nothing is
    // written.
    if (FRemembersCard)
        TSettingsSave::Try([&] { FDocument.RememberAsLastCard(); });
}

void TCardFields::CardTemplate_Load()
{
    // Name() answers a reference into the document, so it gives the name held after the reading,
    // whichever argument is worked out first.
    Loaded(FDocument.Name(), FDocument.Undo());
}

void TCardFields::CardTemplate_Load(const QString &name)
{
    Loaded(name, FDocument.Load(name));
}

void TCardFields::Loaded(const QString &name, const TCardLoadReport &report)
{
    // The common end of loading, creating and deleting a template. The label, the list and the
    // modified state are settled before the messages, because a message box waits for the user
    // with the card behind it. A report with both failures and moved fields shows two boxes, one
    // after the other.
    if (textCardList)
        textCardList->setText(name);
    StoreLastCard();
    CloseCardList();
    Notify(false);
    if (OnTemplateLoaded)
        OnTemplateLoaded();
    if (!report.failures.isEmpty())
        TMsg::ShowError("The card template \"" + name +
                        "\" could not be read completely, so the card shows only part of it: " +
                        report.failures.join(" ") +
                        "\nChoose the template again, or save it to store what the card shows now.");
    if (!report.movedOntoCard.isEmpty())
        TMsg::MsgBox("The card template \"" + name +
                         "\" has fields stored outside the card: " + report.movedOntoCard.join(", ") +
                         ". They are shown moved onto the card, where they can be dragged; save the template "
                         "to keep them there.",
                     TMsgDlgType::mtWarning, QMessageBox::Ok, QMessageBox::Ok);
}

int TCardFields::SideIndex(const QString &side)
{
    // A name other than the back's counts as the front; ShowSide therefore refuses unknown names
    // before it asks.
    return side == CardLayout::Back ? TCardDocument::Back : TCardDocument::Front;
}

void TCardFields::ShowShown()
{
    const TCardSideDesign &side = FDocument.Shown();
    // Set for the whole rebuild, so frames and styles put in place below are not written back as
    // edits. The items are cleared first, which makes each FieldAdded append: rows 0, 1 and 2 go
    // to the end in turn.
    FBuilding = true;
    FItems.clear();
    SideChanged(FDocument.ShownSide());
    for (int row = 0; row < side.fields.size(); ++row)
        FieldAdded(FDocument.ShownSide(), row);
    FBuilding = false;
    // Left to the end because ShowRow skips it while FBuilding is set; a side without a photo
    // field hides the frame the other side showed.
    UpdatePhotoVisibility();
}

void TCardFields::SideChanged(int side)
{
    if (side != FDocument.ShownSide())
        return;
    const TCardSideDesign &design = FDocument.Side(side);
    // Each side's picture is made into a pixmap once, not at every switch.
    TSidePicture &picture = FSidePictures[side == TCardDocument::Back];
    // The cache key changes when the image does, so an unchanged background keeps its pixmap. The
    // comparison with Back gives the array index, 0 for the front and 1 for the back.
    if (picture.imageKey != design.background.cacheKey()) {
        picture.pixmap = QPixmap::fromImage(design.background);
        picture.imageKey = design.background.cacheKey();
    }
    if (imgCard->Picture().cacheKey() != picture.pixmap.cacheKey())
        imgCard->SetPicture(picture.pixmap);
    // The former value is put back instead of false: ShowShown calls this in the middle of a
    // rebuild, and a cleared flag would let the fields built next write to the document.
    const bool building = FBuilding;
    FBuilding = true;
    // An orientation the box does not list gives -1, which leaves the box without a choice and is
    // ignored by its handler.
    cbOrientation->setCurrentIndex(cbOrientation->findText(design.orientation));
    FBuilding = building;
}

void TCardFields::FieldAdded(int side, int row)
{
    if (side != FDocument.ShownSide())
        return;
    const TCardFieldSettings &field = FDocument.Shown().fields[row];
    const bool building = FBuilding;
    FBuilding = true;
    auto item = std::make_unique<TCardField>(layout, sg, FGadgets, field.rec, field.txt,
                                             [this](bool isModifyed) { Notify(isModifyed); });
    TText *text = item->Text;
    text->OnSymbolProblemChanged = [this, text] { ShowSymbolProblem(text); };
    item->OnStyleEdited = [this, text](const TTextSettings &style) {
        // The row is looked up by the text item at each call, not captured: when row 0 is removed,
        // the field of row 2 becomes row 1.
        const int at = RowOfText(text);
        if (at >= 0)
            FDocument.SetFieldStyle(at, style);
    };
    text->OnFrameFollowed = [this, text](const QRectF &frame) {
        const int at = RowOfText(text);
        // A photo field's own frame is hidden and its place comes from the photo frame, so this
        // one must not overwrite it.
        if (at >= 0 && FDocument.Shown().fields[at].camp != CardKind::Photo)
            FDocument.SetFieldRect(at, frame);
    };
    // The item has to be in the list before ShowRow, which reaches it by its row and ignores rows
    // past the count.
    FItems.insert(FItems.begin() + row, std::move(item));
    ShowRow(row);
    FBuilding = building;
}

void TCardFields::FieldRemoved(int side, int row)
{
    if (side != FDocument.ShownSide())
        return;
    FItems.erase(FItems.begin() + row);
    // The row removed may have been the photo field, whose frame is a shared item and does not go
    // with it.
    UpdatePhotoVisibility();
}

int TCardFields::RowOfText(const TText *text) const
{
    // Answering -1 here is what stops the style and frame callbacks from writing to the document
    // while the screen is being filled.
    if (FBuilding)
        return -1;
    for (int row = 0; row < Count(); ++row)
        if (Item(row)->Text == text)
            return row;
    return -1;
}

int TCardFields::PhotoRow() const
{
    const QList<TCardFieldSettings> &fields = FDocument.Shown().fields;
    // Both counts limit the search, because the document can already hold fields whose items are
    // not built yet.
    for (int row = 0; row < fields.size() && row < Count(); ++row)
        if (fields[row].camp == CardKind::Photo)
            return row;
    return -1;
}

void TCardFields::ShowSide(const QString &side)
{
    if (side == CardLayout::Front || side == CardLayout::Back)
        FDocument.SetShownSide(SideIndex(side));
}

const TCardSideDesign &TCardFields::SideDesign(const QString &side) const
{
    return FDocument.Side(SideIndex(side));
}

void TCardFields::SetBackground(const QImage &picture)
{
    FDocument.SetBackground(picture);
}

void TCardFields::CardTemplate_Save()
{
    // If this raises, the steps below do not run: no list entry is added and the template is not
    // reported as saved. A new template gets its list entry at its first save.
    FDocument.Save();
    const QString name = FDocument.Name();
    if (!FCardListTemplate->ExistsCard(name))
        AddListEntry(name);
    StoreLastCard();
    CloseCardList();
    Notify(false);
}

void TCardFields::CardTemplate_SaveAs()
{
    FCardName->EditCardName("Save As", CardName(), [this](const QString &name) {
        try {
            // The name arrives through this callback, so a refused save is shown from here;
            // CardTemplate_SaveAs itself does not report it.
            SaveAsNameOK(name);
        } catch (const Exception &e) {
            TMsg::ShowError(e.Message());
        }
    });
    CloseCardList();
}

void TCardFields::SaveAsNameOK(const QString &name)
{
    if (BlankName(name)) {
        FCardName->HeaderAlarm();
        return;
    }
    // Saving under the name of a listed template asks first, even if it is the template's own
    // name. No leaves the name box open for another name.
    if (FCardListTemplate->ExistsCard(name) &&
        TMsg::MsgBox("Card Name \"" + name + "\" already exists. Overwrite?", TMsgDlgType::mtConfirmation,
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::No)
        return;
    FCardName->hide();
    // On failure the card on screen is still the template it was before.
    FDocument.SaveAs(name);
    if (!FCardListTemplate->ExistsCard(name))
        AddListEntry(name);
    StoreLastCard();
    CloseCardList();
    Notify(false);
}

void TCardFields::CardTemplate_New()
{
    FCardName->EditCardName("New Card", QString(), [this](const QString &name) {
        try {
            NewCardNameOK(name);
        } catch (const Exception &e) {
            TMsg::ShowError(e.Message());
        }
    });
    CloseCardList();
}

void TCardFields::NewCardNameOK(const QString &name)
{
    // Blank and taken names are both refused here, and the box stays open with its alarm. There is
    // no question about overwriting, unlike in SaveAsNameOK.
    if (!FDocument.NameFree(name)) {
        FCardName->HeaderAlarm();
        return;
    }
    FCardName->HeaderNormal();
    FDocument.New(name);
    Loaded(name, {});
    FCardName->hide();
}

void TCardFields::CardTemplate_Delete()
{
    // Copied first, because the label shows the next template's name by the time the message needs
    // this one.
    const QString name = CardName();
    FCardListTemplate->DeleteCard(name);
    TCardLoadReport next;
    const bool deleted = FDocument.Delete(next);
    Loaded(FDocument.Name(), next);
    // Raised last, so the screen already shows the next template when the caller reports the
    // failure.
    if (!deleted)
        throw Exception("The card template \"" + name +
                        "\" could not be deleted from the template file; it comes back at the next start. "
                        "Check that the file can be written.");
}

void TCardFields::NewUser(const QString &user_id, bool exist_photo, QListWidget *lbFreeText)
{
    // If the reading raises, the assignment does not happen and the former user stays with its
    // kinds, texts and photo. Everything below reads the new user, so this comes first.
    FUser = ReadCardUser(*gAPI, user_id);
    const QStringList defined = ServerCustomFields();
    FKinds = CardKind::Offered(UserCustomFieldNames(*FUser, defined));
    if (lbFreeText) {
        lbFreeText->clear();
        lbFreeText->addItems(UserPlaceholderList(*FUser, defined));
    }
    for (int row = 0; row < Count(); ++row)
        ShowRow(row);
    // The loop above renews the texts on the canvas; the grid works out its own and has to be
    // told.
    FModel->ValuesChanged();
    // Cleared before the reading, so that if it raises, the former user's photo does not stay
    // beside the new user's data.
    iPhotoCard->SetPhoto(QImage());
    iPhotoCard->SetPhoto(ReadCardPhoto(*FUser, exist_photo));
}

// FServerCustomFields without a value means not asked yet. A failure stores an empty list, which
// counts as an answer, so the server is not asked again for the next user.
QStringList TCardFields::ServerCustomFields()
{
    // Asked once: the definitions change on the server's settings page, not from user to user.
    if (!FServerCustomFields) {
        try {
            FServerCustomFields = gAPI->getCustomUserFieldNames();
        } catch (const Exception &) {
            // A server that does not tell them still offers the custom fields of the user shown.
            FServerCustomFields = QStringList();
        }
    }
    return *FServerCustomFields;
}

// Returns quietly if the server confirms the photo, or if it turns out to hold it after a refusal
// or an exception. Otherwise it raises with the first failure, not with that of the check.
void TCardFields::SaveUserPhotoToBS2(const QImage &img)
{
    const QString photo = PhotoToBase64(img);
    QString failure;
    try {
        TResponse response;
        gAPI->putUser(response, FUser->UserId(), "photo", photo);
        if (response.ok)
            return;
        failure = "The server did not store the photo (code " + response.code + "): " + response.message;
    } catch (const Exception &e) {
        failure = e.Message();
    }
    // An answer lost on its way back says nothing of what the server did: the user tells.
    if (!ServerHoldsPhoto(*gAPI, FUser->UserId(), photo))
        throw Exception(failure);
}

QString TCardFields::FieldValue(const QString &kind) const
{
    return KindValue(kind, CardData().valueOf);
}

TCardData TCardFields::CardData() const
{
    const TUser &user = *FUser;
    // The callback refers to the present user without copying it, so the answer is good only until
    // NewUser puts another user in its place.
    return {[&user](const QString &name) { return UserPlaceholderValue(user, name); }, iPhotoCard->Photo()};
}

QString TCardFields::CellText(int row, int column) const
{
    // The text as the grid shows it; the empty row and rows outside the grid give an empty string.
    return FModel->index(row, column).data().toString();
}

QString TCardFields::Kind(int row) const
{
    return CellText(row, ColKind);
}

QString TCardFields::Glyph(int row, int column) const
{
    return FModel->index(row, column).data(TCardFieldsModel::GlyphRole).toString();
}

void TCardFields::ShowSymbolProblem(const TText *text)
{
    // Searches for itself instead of using RowOfText, which answers -1 while building: problems
    // found while an item is being filled have to reach the grid too.
    for (int row = 0; row < Count(); ++row)
        if (Item(row)->Text == text)
            FModel->SetProblem(row, text->SymbolProblem());
}

QStringList TCardFields::SymbolProblems() const
{
    // Worked out from the stored design and the user's values, not from the state of the canvas
    // items.
    return SideCodeProblems(SideDesign(ShownSide()), CardData().valueOf);
}

bool TCardFields::ConfirmPrint(const QStringList &problems)
{
    if (problems.isEmpty())
        return true;
    return TMsg::MsgBox("These codes cannot be encoded and would print as a red mark, not as a code a "
                        "reader can scan:\n\n" +
                            problems.join("\n") + "\n\nPrint the card anyway?",
                        TMsgDlgType::mtWarning, QMessageBox::Yes | QMessageBox::No,
                        QMessageBox::No) == QMessageBox::Yes;
}

void TCardFields::Afegir(const QString &camp)
{
    // The photo field takes the photo frame where it is.
    if (camp == CardKind::Photo)
        FDocument.AddField(camp, rPhotoCard->Geometry());
    else
        FDocument.AddField(camp);
}

void TCardFields::ShowRow(int row)
{
    // Brings one canvas item in line with its row in the document; nothing is written back, since
    // FBuilding is set until the item is filled.
    if (row < 0 || row >= Count())
        return;
    const TCardFieldSettings &design = FDocument.Shown().fields[row];
    TCardField *field = Item(row);
    const bool building = FBuilding;
    FBuilding = true;
    if (design.camp == CardKind::Photo) {
        field->Tag = TCardField::TagPhoto;
        // The photo field keeps its item, so rows stay aligned, but the item is hidden and the
        // shared photo frame stands in for it. Leaving the symbol kind at none drops a code the
        // field may have shown before.
        field->Text->SetSymbolKind(TSymbolKind::None);
        field->Text->hide();
        field->RCapture->hide();
        rPhotoCard->SetGeometry(design.rec);
        rPhotoCard->show();
        iPhotoCard->show();
        FBuilding = building;
        return;
    }
    field->RCapture->SetGeometry(design.rec);
    field->ShowStyle(design.txt);
    field->Text->show();
    field->RCapture->show();
    const TSymbolKind symbol = CardKind::SymbolKindOf(design.camp);
    field->Text->SetSymbolKind(symbol);
    field->SetSymbologyVisible(symbol == TSymbolKind::Barcode);
    if (CardKind::HasFreeText(design.camp)) {
        field->Tag = TCardField::TagFree;
        // A code shows the text it holds, even an empty one; a free text keeps its last one.
        if (!design.text.isEmpty() || symbol != TSymbolKind::None)
            field->Text->SetText(
                ReplacePlaceholders(design.text, [this](const QString &name) { return FieldValue(name); }));
    } else {
        field->Tag = TCardField::TagData;
        field->Text->SetText(FieldValue(design.camp));
    }
    FBuilding = building;
    // The former flag is back by now, so this runs for a single row but not within a rebuild,
    // which does it once at its end. It hides the photo frame when the row has just stopped being
    // the photo field.
    if (!FBuilding)
        UpdatePhotoVisibility();
}

void TCardFields::ChooseKind(int ARow, const QString &kind)
{
    if (ARow < 0 || ARow >= Count())
        return;
    TCardFieldSettings field = FDocument.Shown().fields[ARow];
    // A field that becomes the photo moves to the photo frame's place; one that is the photo
    // already keeps its own rectangle.
    if (kind == CardKind::Photo && field.camp != CardKind::Photo)
        field.rec = rPhotoCard->Geometry();
    // The grid still holds the old kind here. A data field showing 42 thus becomes a free text
    // that starts as 42, while a change to a data kind drops the text.
    field.text = CardKind::HasFreeText(kind) ? CellText(ARow, ColText) : QString();
    field.camp = kind;
    // One change of the document, however many parts of the field it changes.
    FDocument.SetField(ARow, field);
}

void TCardFields::UpgradeText(int ARow)
{
    ShowRow(ARow);
}

void TCardFields::UpdatePhotoVisibility()
{
    const bool photo = PhotoRow() >= 0;
    rPhotoCard->setVisible(photo);
    iPhotoCard->setVisible(photo);
}

QString TCardFields::DuplicateMessage(const QString &kind)
{
    return "Field " + (kind.isEmpty() ? QStringLiteral("<empty>") : "\"" + kind + "\"") +
           " duplicated on Card";
}

bool TCardFields::CampDuplicat(int &Row1, int &Row2)
{
    const std::optional<std::pair<int, int>> rows = FDocument.DuplicateRows();
    // Without duplicates the two row arguments are left as they were and no message appears.
    if (!rows)
        return false;
    Row1 = rows->first;
    Row2 = rows->second;
    const QString kind = FDocument.Shown().fields[Row1].camp;
    TMsg::MsgBox(DuplicateMessage(kind), TMsgDlgType::mtWarning, QMessageBox::Abort, QMessageBox::Abort);
    return true;
}

void TCardFields::Eliminar(int ARow)
{
    if (ARow < 0 || ARow >= Count())
        return;
    // The document's signal has removed the item and the grid row by the time this returns.
    FDocument.RemoveField(ARow);
    Notify(true);
}

void TCardFields::Eliminar()
{
    // Row 0 is removed until none is left, the count going 3, 2, 1, 0 for three fields. The loop
    // ends because FieldRemoved takes the item out within each call; each removal is a change of
    // its own for the document.
    while (Count() > 0)
        Eliminar(0);
}
