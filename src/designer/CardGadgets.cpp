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
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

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
    FPhoto = photo.isNull() ? QImage() : BoundedPicture(photo);
    SetPicture(FPhoto.isNull() ? QPixmap() : QPixmap::fromImage(FPhoto));
}

void TPhotoCard::FollowFrame(const QRectF &frame)
{
    setPos(frame.topLeft());
    SetSize(frame.size());
}

TCardField::TCardField(QGraphicsScene *layout, QWidget *popupOwner, float X, float Y,
                       TEventModifyed procedure_modifyed)
    : OnModifyed(std::move(procedure_modifyed))
{
    TTextSettings style;
    style.FontFamily = DefaultFontFamily();
    Build(layout, popupOwner, QRectF(X, Y, NewWidth, NewHeight), style);
}

TCardField::TCardField(QGraphicsScene *layout, QWidget *popupOwner, const QRectF &rec,
                       const TTextSettings &txt, TEventModifyed procedure_modifyed)
    : OnModifyed(std::move(procedure_modifyed))
{
    Build(layout, popupOwner, rec, txt);
}

void TCardField::Build(QGraphicsScene *layout, QWidget *popupOwner, const QRectF &rec,
                       const TTextSettings &txt)
{
    if (!DM_PopupGadgets)
        throw Exception("The text style gadgets are not ready. Start the program again.");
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
    FMenuProxy = new QGraphicsProxyWidget(RCapture);
    FMenuProxy->setWidget(MenuButton);
    // Just left of the frame, so it never covers the first letters of a left-aligned text.
    FMenuProxy->setPos(-MenuButtonWidth, 0);
    // The button stays fully visible on the translucent frame.
    FMenuProxy->setFlag(QGraphicsItem::ItemIgnoresParentOpacity);

    FPopup = new TPopup(MenuButton, popupOwner);
    gadgetText = DM_PopupGadgets->CreateGadgetText(FPopup, Text, [this] {
        if (OnModifyed)
            OnModifyed(true);
    });
    auto *popupLayout = new QVBoxLayout(FPopup);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    popupLayout->addWidget(gadgetText);
    FPopup->setFixedSize(gadgetText->sizeHint());
    MenuButton->SetPopup(FPopup);
}

TCardField::~TCardField()
{
    delete gadgetText;
    delete FPopup;
    delete RCapture; // with its size handle and menu button
    delete Text;
}

TCardFields::TCardFields(TDM_BS2API *t_gAPI, TdmDDBB &ddbb, QTableWidget *t_sg, TCanvasImage *t_imgCard,
                         QGraphicsScene *t_layout, TRectangle *r_photo_card, TPhotoCard *i_photo_card,
                         QComboBox *t_cbOrientation, TEventModifyed procedure_modifyed)
    : OnModifyed(std::move(procedure_modifyed)), gAPI(t_gAPI), FDDBB(ddbb), sg(t_sg), imgCard(t_imgCard),
      layout(t_layout), rPhotoCard(r_photo_card), iPhotoCard(i_photo_card), cbOrientation(t_cbOrientation),
      FUser(std::make_unique<TUser>())
{
    rPhotoCard->hide();
    iPhotoCard->hide();
}

TCardFields::~TCardFields()
{
    FItems.clear();
    delete FCardListPopup;
    delete FCardName;
    FDDBB.desconnectar();
}

void TCardFields::CreateCardList(QWidget *AOwner, const QString &bbdd, TButtonPopup *t_btnCardList,
                                 QLabel *t_textCardList, const TImageList &imgList, int imgOK, int imgNOK)
{
    FDDBB.connectar(bbdd);
    btnCardList = t_btnCardList;
    textCardList = t_textCardList;
    FImgList = imgList;
    FImgNOK = imgNOK;

    FCardListPopup = new TPopup(btnCardList, AOwner);
    FCardListTemplate = new TCardListBox(FCardListPopup, 120, 200);
    new TCardListBoxItem(FCardListTemplate, "New Card", {true, false, false}, 0xFF000000, 14);
    new TCardListBoxItem(FCardListTemplate, "Delete Card", {true, false, false}, 0xFF000000, 14);
    for (const QString &name : FDDBB.CardsRead())
        AddListEntry(name);
    connect(FCardListTemplate->ListBox(), &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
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

    QString name = TAPIRegistry::GetString(SettingsFolder, Setting::LastCard.Name);
    sg->setColumnCount(4);
    sg->setRowCount(1);
    if (name.isEmpty())
        name = DefaultCardName;
    FUser = std::make_unique<TUser>();
    CardTemplate_Load(name);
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
    return textCardList ? textCardList->text() : QString();
}

void TCardFields::StoreLastCard(const QString &name)
{
    if (FRemembersCard)
        TSettingsSave::Try([&] { TAPIRegistry::SetString(SettingsFolder, Setting::LastCard.Name, name); });
}

void TCardFields::CardTemplate_Load()
{
    CardTemplate_Load(CardName());
}

void TCardFields::CardTemplate_Load(const QString &name)
{
    QStringList failures;
    TSideDesign front = ReadSide(name, CardLayout::Front, failures);
    TSideDesign back = ReadSide(name, CardLayout::Back, failures);
    FShownSide = CardLayout::Front;
    QStringList offCard = Show(front);
    for (const QString &kind : CardLayout::BringOntoCard(back.fields, CardLayout::CardSize(back.orientation)))
        offCard << kind + " on the back";
    FOtherSide = back;
    if (textCardList)
        textCardList->setText(name);
    StoreLastCard(name);
    CloseCardList();
    Notify(false);
    if (OnTemplateLoaded)
        OnTemplateLoaded();
    if (!failures.isEmpty())
        TMsg::ShowError(
            "The card template \"" + name +
            "\" could not be read completely, so the card shows only part of it: " + failures.join(" ") +
            "\nChoose the template again, or save it to store what the card shows now.");
    if (!offCard.isEmpty())
        TMsg::MsgBox("The card template \"" + name +
                         "\" has fields stored outside the card: " + offCard.join(", ") +
                         ". They are shown moved onto the card, where they can be dragged; save the template "
                         "to keep them there.",
                     TMsgDlgType::mtWarning, QMessageBox::Ok, QMessageBox::Ok);
}

TCardFields::TSideDesign TCardFields::ReadSide(const QString &name, const QString &side,
                                               QStringList &failures)
{
    // What cannot be read shows as a new side would: the default picture, landscape, no fields.
    TSideDesign design;
    design.picture = QPixmap::fromImage(TdmDDBB::DefaultBackground());
    design.storedKey = design.picture.cacheKey();
    design.orientation = CardLayout::Landscape;
    try {
        const TCardSide stored = FDDBB.CardSideRead(name, side);
        design.picture = QPixmap::fromImage(BoundedPicture(stored.background));
        design.storedKey = design.picture.cacheKey();
        design.stored = stored.storedBackground;
        design.orientation = stored.orientation;
    } catch (const Exception &e) {
        failures << e.Message();
        KeepStoredBackground(name, side, design);
    }
    try {
        design.fields = FDDBB.CardFieldsRead(name, side);
    } catch (const Exception &e) {
        failures << e.Message();
    }
    return design;
}

void TCardFields::KeepStoredBackground(const QString &name, const QString &side, TSideDesign &design)
{
    // The side shows the default picture, but a save writes back the picture that is stored.
    try {
        const TCardSide stored = FDDBB.CardSideReadStored(name, side);
        design.stored = stored.storedBackground;
        design.orientation = stored.orientation;
    } catch (const Exception &) {
        // The side's row cannot be read at all: the failure is told already.
    }
}

TCardFields::TSideDesign TCardFields::ShownDesign() const
{
    TSideDesign design{imgCard->Picture(), FStoredBackgroundKey, FStoredBackground, ShownOrientation(), {}};
    for (int i = 0; i < Count(); ++i) {
        const QString kind = Kind(i);
        const QString text = CardKind::HasFreeText(kind) ? CellText(i, ColText) : QString();
        const QRectF rec = kind == CardKind::Photo ? rPhotoCard->Geometry() : Item(i)->RCapture->Geometry();
        design.fields.append({kind, text, rec, Item(i)->Text->Settings()});
    }
    return design;
}

QStringList TCardFields::Show(const TSideDesign &design)
{
    Eliminar();
    imgCard->SetPicture(design.picture);
    FStoredBackgroundKey = design.storedKey;
    FStoredBackground = design.stored;
    FStoredOrientation = design.orientation;
    cbOrientation->setCurrentIndex(cbOrientation->findText(design.orientation));
    // The screen has sized the card for the orientation.
    QList<TCardFieldSettings> fields = design.fields;
    const QStringList moved = CardLayout::BringOntoCard(fields, imgCard->Size());
    for (const TCardFieldSettings &cfs : fields)
        Afegir(cfs);
    return moved;
}

void TCardFields::ShowSide(const QString &side)
{
    if (side == FShownSide || (side != CardLayout::Front && side != CardLayout::Back))
        return;
    TSideDesign shown = ShownDesign();
    Show(FOtherSide);
    FOtherSide = std::move(shown);
    FShownSide = side;
}

void TCardFields::SetDesignState(const TDesignState &state)
{
    Show(state.shown);
    FOtherSide = state.other;
    FShownSide = state.side;
}

bool TCardFields::HasOwnBackground(const TSideDesign &design)
{
    return !design.stored.isEmpty() || design.picture.cacheKey() != design.storedKey;
}

bool TCardFields::SideDesigned(const QString &side) const
{
    const TSideDesign design = side == FShownSide ? ShownDesign() : FOtherSide;
    return !design.fields.isEmpty() || HasOwnBackground(design);
}

TCardSideDesign TCardFields::SideDesign(const QString &side) const
{
    TSideDesign design = side == FShownSide ? ShownDesign() : FOtherSide;
    return {design.picture.toImage(), design.stored, design.orientation, std::move(design.fields)};
}

QString TCardFields::SideOrientation(const QString &side) const
{
    return side == FShownSide ? ShownOrientation() : FOtherSide.orientation;
}

QString TCardFields::ShownOrientation() const
{
    // A text of a later version has no item in the box; it is stored again as it was.
    return cbOrientation->currentIndex() < 0 ? FStoredOrientation : cbOrientation->currentText();
}

void TCardFields::WriteTemplate(const QString &name)
{
    TSideDesign shown = ShownDesign();
    TSideDesign other = FOtherSide;
    TdmDDBB::Transaction transaction(FDDBB);
    if (!FCardListTemplate->ExistsCard(name))
        FDDBB.CardInsert(name);
    for (auto [side, design] :
         {std::pair{FShownSide, &shown},
          std::pair{FShownSide == CardLayout::Front ? CardLayout::Back : CardLayout::Front, &other}}) {
        FDDBB.CardSideSave(name, side, StoredBackground(*design), design->orientation, design->fields);
    }
    transaction.Commit();
    // Only a stored save makes the pictures' texts the stored ones.
    FStoredBackgroundKey = shown.storedKey;
    FStoredBackground = shown.stored;
    FOtherSide.storedKey = other.storedKey;
    FOtherSide.stored = other.stored;
}

QString TCardFields::StoredBackground(TSideDesign &design)
{
    // A new picture is a new pixmap with its own cache key; encoding is the slow part of a save.
    if (design.picture.cacheKey() != design.storedKey) {
        design.stored = ImageToBase64(design.picture.toImage());
        design.storedKey = design.picture.cacheKey();
    }
    return design.stored;
}

void TCardFields::CardTemplate_Save()
{
    const QString name = CardName();
    try {
        WriteTemplate(name);
    } catch (const Exception &e) {
        throw Exception("The card template \"" + name + "\" was not saved; the stored one is unchanged. " +
                        e.Message());
    }
    if (!FCardListTemplate->ExistsCard(name))
        AddListEntry(name);
    StoreLastCard(name);
    CloseCardList();
    Notify(false);
}

void TCardFields::CardTemplate_SaveAs()
{
    FCardName->EditCardName("Save As", CardName(), [this](const QString &name) {
        try {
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
    if (FCardListTemplate->ExistsCard(name) &&
        TMsg::MsgBox("Card Name \"" + name + "\" already exists. Overwrite?", TMsgDlgType::mtConfirmation,
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::No)
        return;
    const QString previous = CardName();
    textCardList->setText(name);
    FCardName->hide();
    try {
        CardTemplate_Save();
    } catch (const Exception &) {
        // The card on screen is still the template it was before.
        textCardList->setText(previous);
        throw;
    }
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
    if (BlankName(name) || FCardListTemplate->ExistsCard(name)) {
        FCardName->HeaderAlarm();
        return;
    }
    FCardName->HeaderNormal();
    Eliminar();
    textCardList->setText(name);
    Notify(false);
    CardTemplate_Load(name);
    FCardName->hide();
}

void TCardFields::CardTemplate_Delete()
{
    const QString name = CardName();
    FCardListTemplate->DeleteCard(name);
    Eliminar();
    const bool deleted = FDDBB.CardDelete(name);
    QString next;
    if (!FCardListTemplate->First(next))
        next = DefaultCardName;
    textCardList->setText(next);
    Notify(false);
    CardTemplate_Load(next);
    CloseCardList();
    if (!deleted)
        throw Exception("The card template \"" + name +
                        "\" could not be deleted from the template file; it comes back at the next start. "
                        "Check that the file can be written.");
}

void TCardFields::NewUser(const QString &user_id, bool exist_photo, QListWidget *lbFreeText)
{
    FUser = ReadCardUser(*gAPI, user_id);
    const QStringList defined = ServerCustomFields();
    FKinds = CardKind::Offered(UserCustomFieldNames(*FUser, defined));
    if (lbFreeText) {
        lbFreeText->clear();
        lbFreeText->addItems(UserPlaceholderList(*FUser, defined));
    }
    for (int row = 0; row < Count(); ++row)
        UpgradeText(row);
    iPhotoCard->SetPhoto(QImage());
    iPhotoCard->SetPhoto(ReadCardPhoto(*FUser, exist_photo));
}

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
    return {[&user](const QString &name) { return UserPlaceholderValue(user, name); }, iPhotoCard->Photo()};
}

QString TCardFields::CellText(int row, int column) const
{
    const QTableWidgetItem *item = sg->item(row, column);
    return item ? item->text() : QString();
}

QString TCardFields::Kind(int row) const
{
    return CellText(row, ColKind);
}

QString TCardFields::Glyph(int row, int column) const
{
    const QTableWidgetItem *item = sg->item(row, column);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void TCardFields::SetCell(int row, int column, const QString &text)
{
    QTableWidgetItem *item = sg->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        // Only the kind is edited in the grid; the free text has its own editor.
        if (column != ColKind)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        sg->setItem(row, column, item);
    }
    item->setText(text);
}

void TCardFields::SetGlyph(int row, int column, int index)
{
    SetCell(row, column, QString());
    QTableWidgetItem *item = sg->item(row, column);
    item->setData(Qt::UserRole, QString::number(index));
    item->setIcon(FImgList.Icon(index));
}

void TCardFields::ClearGlyph(int row, int column)
{
    SetCell(row, column, QString());
    QTableWidgetItem *item = sg->item(row, column);
    item->setData(Qt::UserRole, QString());
    item->setIcon(QIcon());
}

void TCardFields::AppendField(std::unique_ptr<TCardField> field)
{
    field->OnModifyed = [this](bool isModifyed) { Notify(isModifyed); };
    const TText *text = field->Text;
    field->Text->OnSymbolProblemChanged = [this, text] { ShowSymbolProblem(text); };
    FItems.push_back(std::move(field));
}

void TCardFields::ShowSymbolProblem(const TText *text)
{
    for (int row = 0; row < Count(); ++row) {
        if (Item(row)->Text != text)
            continue;
        QTableWidgetItem *cell = sg->item(row, ColText);
        if (!cell)
            return;
        const QString problem = text->SymbolProblem();
        cell->setToolTip(PlainToolTip(problem));
        cell->setForeground(problem.isEmpty() ? QBrush() : QBrush(Qt::red));
        cell->setIcon(problem.isEmpty() || FImgNOK < 0 ? QIcon() : FImgList.Icon(FImgNOK));
        return;
    }
}

QStringList TCardFields::SymbolProblems() const
{
    return SideCodeProblems(SideDesign(FShownSide), CardData().valueOf);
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
    const int r = sg->rowCount() - 1;
    SetCell(r, ColKind, camp);
    SetCell(r, ColText, FieldValue(camp));
    SetGlyph(r, ColDelete, GlyphDelete);
    if (camp == CardKind::Photo)
        SetGlyph(r, ColGlyph, GlyphPhoto);
    else if (CardKind::HasFreeText(camp))
        SetGlyph(r, ColGlyph, GlyphFree);
    else
        ClearGlyph(r, ColGlyph);
    QList<QRectF> taken;
    if (rPhotoCard->isVisible())
        taken << rPhotoCard->Geometry();
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->RCapture->isVisible())
            taken << Item(i)->RCapture->Geometry();
    // Each new field where it can be seen and grabbed, not under another.
    const QPointF place = TFrameGeometry::FreePlace(QSizeF(TCardField::NewWidth, TCardField::NewHeight),
                                                    imgCard->Size(), taken);
    AppendField(std::make_unique<TCardField>(layout, sg, float(place.x()), float(place.y()), nullptr));
    UpgradeText(r);
    sg->setRowCount(r + 2);
}

void TCardFields::Afegir(const TCardFieldSettings &cfs)
{
    const int r = sg->rowCount() - 1;
    SetCell(r, ColKind, cfs.camp);
    SetGlyph(r, ColDelete, GlyphDelete);
    if (cfs.camp == CardKind::Photo) {
        SetGlyph(r, ColGlyph, GlyphPhoto);
        SetCell(r, ColText, FieldValue(CardKind::Photo));
        rPhotoCard->SetGeometry(cfs.rec);
    } else if (CardKind::HasFreeText(cfs.camp)) {
        SetGlyph(r, ColGlyph, GlyphFree);
        SetCell(r, ColText, cfs.text);
    } else {
        ClearGlyph(r, ColGlyph);
        SetCell(r, ColText, FieldValue(cfs.camp));
    }
    AppendField(std::make_unique<TCardField>(layout, sg, cfs.rec, cfs.txt, nullptr));
    UpgradeText(r);
    sg->setRowCount(r + 2);
}

void TCardFields::UpgradeText(int ARow)
{
    if (ARow < 0 || ARow >= Count())
        return;
    TCardField *field = Item(ARow);
    const QString kind = Kind(ARow);
    if (kind == CardKind::Photo) {
        field->Tag = TCardField::TagPhoto;
        field->Text->SetSymbolKind(TSymbolKind::None);
        field->Text->hide();
        field->RCapture->hide();
        SetCell(ARow, ColText, CardKind::ShowPhoto);
        SetGlyph(ARow, ColGlyph, GlyphPhoto);
        rPhotoCard->show();
        iPhotoCard->show();
        return;
    }
    field->Text->show();
    field->RCapture->show();
    const TSymbolKind symbol = CardKind::SymbolKindOf(kind);
    field->Text->SetSymbolKind(symbol);
    field->gadgetText->SetSymbologyVisible(symbol == TSymbolKind::Barcode);
    if (CardKind::HasFreeText(kind)) {
        field->Tag = TCardField::TagFree;
        SetGlyph(ARow, ColGlyph, GlyphFree);
        const QString text = CellText(ARow, ColText);
        // A code shows the text it holds, even an empty one; a free text keeps its last one.
        if (!text.isEmpty() || symbol != TSymbolKind::None)
            field->Text->SetText(
                ReplacePlaceholders(text, [this](const QString &name) { return FieldValue(name); }));
    } else {
        field->Tag = TCardField::TagData;
        ClearGlyph(ARow, ColGlyph);
        SetCell(ARow, ColText, FieldValue(kind));
        field->Text->SetText(CellText(ARow, ColText));
    }
    UpdatePhotoVisibility();
}

void TCardFields::UpdatePhotoVisibility()
{
    bool photo = false;
    for (int row = 0; row < Count(); ++row)
        photo = photo || Kind(row) == CardKind::Photo;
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
    for (int a = 0; a < Count(); ++a)
        for (int b = a + 1; b < Count(); ++b) {
            const QString kind = Kind(a);
            if (kind != Kind(b))
                continue;
            Row1 = a;
            Row2 = b;
            TMsg::MsgBox(DuplicateMessage(kind), TMsgDlgType::mtWarning, QMessageBox::Abort,
                         QMessageBox::Abort);
            return true;
        }
    return false;
}

void TCardFields::Eliminar(int ARow)
{
    if (ARow < 0 || ARow >= Count())
        return;
    FItems.erase(FItems.begin() + ARow);
    sg->removeRow(ARow);
    UpdatePhotoVisibility();
    Notify(true);
}

void TCardFields::Eliminar()
{
    while (sg->rowCount() > 1 && Count() > 0)
        Eliminar(0);
}
