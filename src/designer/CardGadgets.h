#pragma once

#include "canvas/ButtonPopup.h"
#include "canvas/CanvasImage.h"
#include "canvas/Icons.h"
#include "canvas/RectangleControl.h"
#include "card/CardDesign.h"
#include "card/CardRenderer.h"
#include "designer/CardDocument.h"
#include "designer/CardFieldsModel.h"
#include "designer/CardListBox.h"
#include "server_api/BS2_API_CustomTypes.h"
#include "template_store/DDBB.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QGraphicsProxyWidget;
class QGraphicsScene;
class QLabel;
class QListWidget;
class QTableView;
class TDM_BS2API;
class TDM_PopupGadgets;
class TGadgetText;
class TText;

using TEventModifyed = std::function<void(bool isModifyed)>;

// The user's photo on the card: it follows the photo frame and is drawn as it is stored (the
// camera's adjustment is in its pixels already).
class TPhotoCard : public TCanvasImage, public TFrameCompanion
{
public:
    explicit TPhotoCard(QGraphicsItem *parent = nullptr);

    // The picture as it was given (what goes to the server); a null image clears it.
    const QImage &Photo() const { return FPhoto; }
    void SetPhoto(const QImage &photo);

    void FollowFrame(const QRectF &frame) override;
    // Called with the frame the photo now follows: the design takes it.
    std::function<void(const QRectF &)> OnFrameFollowed;

private:
    QImage FPhoto;
};

// One field on the card: its frame with the size handle and the menu button that opens the
// text's style gadget, and the text that follows the frame. The gadget and its popup are built
// when the button is first pressed: most fields are never restyled, and building them up front
// was most of what a field cost.
class TCardField
{
public:
    static constexpr float HandleSize = 15;
    static constexpr float MenuButtonWidth = 15;
    // The role in Tag: a data field, a free text, or the photo (whose frame stays hidden).
    static constexpr int TagData = 0;
    static constexpr int TagFree = 1;
    static constexpr int TagPhoto = -1;

    TCardField(QGraphicsScene *layout, QWidget *popupOwner, const TDM_PopupGadgets &gadgets,
               const QRectF &rec, const TTextSettings &txt, TEventModifyed procedure_modifyed);
    ~TCardField();
    TCardField(const TCardField &) = delete;
    TCardField &operator=(const TCardField &) = delete;

    void SetSymbologyVisible(bool visible);
    // The field's style as the document keeps it: the text and the gadget follow it.
    void ShowStyle(const TTextSettings &style);

    TRectangle *RCapture = nullptr;
    TRectangle *RCaptureSize = nullptr;
    TText *Text = nullptr;
    TButtonPopup *MenuButton = nullptr;
    // Null until the menu button is first pressed.
    TGadgetText *gadgetText = nullptr;
    TEventModifyed OnModifyed;
    // Called with the style the gadget made: the document takes it.
    std::function<void(const TTextSettings &style)> OnStyleEdited;
    int Tag = TagData;

private:
    void BuildGadget();

    QPointer<QWidget> FPopupOwner;
    const TDM_PopupGadgets &FGadgets;
    TPopup *FPopup = nullptr;
    QGraphicsProxyWidget *FMenuProxy = nullptr;
    bool FSymbologyVisible = false;
};

// The card screen's view of the card document: the fields grid (row i is field i of the side
// shown, one empty row follows the last) and the scene's items, built from the document and
// following its signals; what the operator changes on them goes to the document. Also the shown
// user's data in the fields.
class TCardFields : public QObject
{
public:
    // Grid columns.
    static constexpr int ColKind = TCardFieldsModel::ColKind;
    static constexpr int ColText = TCardFieldsModel::ColText;
    static constexpr int ColDelete = TCardFieldsModel::ColDelete;
    static constexpr int ColGlyph = TCardFieldsModel::ColGlyph;
    static const QString DefaultCardName;

    TCardFields(TDM_BS2API *t_gAPI, TdmDDBB &ddbb, const TDM_PopupGadgets &gadgets, QTableView *t_sg,
                TCanvasImage *t_imgCard, QGraphicsScene *t_layout, TRectangle *r_photo_card,
                TPhotoCard *i_photo_card, QComboBox *t_cbOrientation, TEventModifyed procedure_modifyed);
    ~TCardFields() override;

    void CreateCardList(QWidget *AOwner, const QString &bbdd, TButtonPopup *t_btnCardList,
                        QLabel *t_textCardList, const TImageList &imgList, int imgOK, int imgNOK);
    // Reads the user from the server and refreshes every field; fills the kinds and lbFreeText.
    void NewUser(const QString &user_id, bool exist_photo, QListWidget *lbFreeText);
    void SaveUserPhotoToBS2(const QImage &img);

    TCardDocument &Document() { return FDocument; }
    const TCardDocument &Document() const { return FDocument; }
    TCardFieldsModel *Model() const { return FModel; }

    // A field of that kind on the side shown.
    void Afegir(const QString &camp);
    // A kind chosen in the grid: a data field's shown value becomes the text of the free text it
    // turns into, a new photo field takes the photo frame where it is.
    void ChooseKind(int ARow, const QString &kind);
    // The row's items show the design and the user's data again.
    void UpgradeText(int ARow);
    // Asks before printing a card with codes that cannot be encoded (SymbolProblems of its sides);
    // true when the card may print.
    static bool ConfirmPrint(const QStringList &problems);
    // "kind: reason" for every field whose code cannot be drawn readably.
    QStringList SymbolProblems() const;
    void UpdatePhotoVisibility();
    bool CampDuplicat(int &Row1, int &Row2);
    // The warning of a kind that a side holds twice.
    static QString DuplicateMessage(const QString &kind);
    void Eliminar(int ARow);
    void Eliminar();
    // A new background for the side shown.
    void SetBackground(const QImage &picture);

    void CardTemplate_New();
    void CardTemplate_Delete();
    // Raises when the template could not be stored; the stored one is then unchanged.
    void CardTemplate_Save();
    void CardTemplate_SaveAs();
    // Loads the shown template's name again (Undo), or the named one.
    void CardTemplate_Load();
    void CardTemplate_Load(const QString &name);
    void SaveAsNameOK(const QString &name);
    // A card drawn away from the card screen loads its template without making it the one the
    // screen opens with next time.
    void SetRemembersCard(bool remembers) { FRemembersCard = remembers; }
    void NewCardNameOK(const QString &name);

    QString FieldValue(const QString &kind) const;
    // The shown user's data as the card draws it: the user's values and the photo on the card.
    // It refers to the user, so it is used before the next user is shown.
    TCardData CardData() const;
    QString Kind(int row) const;
    QString CellText(int row, int column) const;
    // The image-list index shown in a glyph column, or "" for none.
    QString Glyph(int row, int column) const;

    int Count() const { return int(FItems.size()); }
    TCardField *Item(int i) const { return FItems.at(size_t(i)).get(); }
    const TUser &User() const { return *FUser; }
    // The kinds offered in the grid's kind column, for the current user.
    const QStringList &Kinds() const { return FKinds; }
    QString CardName() const;

    // The side on the screen: the document's, whose other side waits in the document.
    QString ShownSide() const { return TCardDocument::SideName(FDocument.ShownSide()); }
    void ShowSide(const QString &side);
    const TCardSideDesign &SideDesign(const QString &side) const;
    TCardListBox *CardListTemplate() const { return FCardListTemplate; }
    TCardName *CardNameEditor() const { return FCardName; }
    TPopup *CardListPopup() const { return FCardListPopup; }

    TEventModifyed OnModifyed;
    // Called once a template is on the screen, its front shown.
    std::function<void()> OnTemplateLoaded;

private:
    static int SideIndex(const QString &side);
    // Shows what a load or a new template put in the document, and what the load could not show.
    void Loaded(const QString &name, const TCardLoadReport &report);
    // The document's side shown, on the screen.
    void ShowShown();
    void SideChanged(int side);
    void FieldAdded(int side, int row);
    void FieldRemoved(int side, int row);
    // The row's cells and items as the document and the user's data have them.
    void ShowRow(int row);
    // The row of the item that reported, or -1 while the side is being built.
    int RowOfText(const TText *text) const;
    int PhotoRow() const;
    // The custom fields the server defines, asked once; empty when it does not tell.
    QStringList ServerCustomFields();
    void Notify(bool isModifyed);
    void AddListEntry(const QString &name);
    void CloseCardList();
    void StoreLastCard();
    // The grid's warning on the text cell of a field whose code cannot be drawn.
    void ShowSymbolProblem(const TText *text);

    TDM_BS2API *gAPI;
    TdmDDBB &FDDBB;
    const TDM_PopupGadgets &FGadgets;
    TCardDocument FDocument;
    QTableView *sg;
    TCardFieldsModel *FModel;
    TCanvasImage *imgCard;
    QGraphicsScene *layout;
    TRectangle *rPhotoCard;
    TPhotoCard *iPhotoCard;
    QComboBox *cbOrientation;
    TButtonPopup *btnCardList = nullptr;
    QLabel *textCardList = nullptr;
    TCardListBox *FCardListTemplate = nullptr;
    QPointer<TPopup> FCardListPopup;
    QPointer<TCardName> FCardName;
    std::unique_ptr<TUser> FUser;
    QStringList FKinds;
    std::optional<QStringList> FServerCustomFields;
    std::vector<std::unique_ptr<TCardField>> FItems;
    // While the items are built from the document, what they report is the document's already.
    bool FBuilding = false;
    struct TSidePicture
    {
        qint64 imageKey = 0;
        QPixmap pixmap;
    };
    TSidePicture FSidePictures[2];
    bool FRemembersCard = true;
};
