#pragma once

#include "camera/Camera.h"
#include "canvas/Icons.h"
#include "card_screen/CardOutput.h"
#include "designer/CardGadgets.h"
#include "designer/CardSelection.h"
#include "designer/DesignHistory.h"

#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPainter;
class QPrinter;
class QTableView;
class QToolButton;
class TButtonPopup;
class TCanvasImage;
class TCardCanvas;
class TCardView;
class TCardFields;
class TCardLog;
class TDM_BS2API;
class TDM_PopupGadgets;
class TdmDDBB;
class TFreeText;
class TPhotoCard;
class TRectangle;

// The screen on which one user's card is shown and its template edited: the template header and
// the fields grid on the left, the card canvas on the right, the tool bar on top. The card logic is
// in TCardFields; the screen forwards its events and shows the modified state.
class TFUserPhoto : public QWidget, public TCardSides
{
public:
    static constexpr int PhotoAspect = 76;
    static constexpr qreal UnusableOpacity = 0.2;

    // The card log and the style gadgets' data are shared with the other screens.
    TFUserPhoto(TdmDDBB &ddbb, TCardLog &cardLog, const TDM_PopupGadgets &gadgets, QWidget *parent = nullptr);
    ~TFUserPhoto() override;

    void Inicialitza(TDM_BS2API *t_gAPI, const QString &bbdd);
    // Where the camera button's dialog takes its pictures from; unset: the "camera-source" setting.
    void SetCaptureFactory(TFCamera::TSourceFactory factory) { FCaptureFactory = std::move(factory); }
    void NewUser(const QString &user_id, bool exist_photo);
    void Tancar();
    // Asked before unsaved template changes would be lost: Save stores them, Discard reads the stored
    // template again. False when the operator cancels or the save fails, so nothing is left.
    bool CanLeaveTemplate();

    void btnCameraClick();
    void btnPrintClick();
    void btnPreviewClick();
    void btnExportPdfClick();
    void cbFrontBackCardChange();
    // Puts a side on the screen, keeping the template's modified state.
    void ShowSide(const QString &side);
    // The file name an export proposes: the user's id and name, without characters a file name cannot hold.
    QString ExportFileName() const;

    // The card's sides: the back counts once it is designed.
    int SideCount() const override;
    QPageLayout::Orientation SideOrientation(int side) const override;
    // Asks before a card with a code that cannot be encoded, on either side, is printed.
    bool ConfirmPrint() override;
    void PaintSide(int side, QPainter &painter, const QRectF &target,
                   const TPrinterCalibration &calibration) override;
    // Records the user's card in the card log, printed or failed.
    void Printed(const QString &destination, int sides, const QString &failure) override;
    void btnSelectBackgroundImageClick();
    void cbOrientationChange();
    void sgFieldsCellClick(int Row, int Column);
    void sgFieldsSelChanged();
    void sgFieldsEditingDone(int ACol, int ARow);
    // The kind editor closed: a row still without a kind is removed, the modified state kept.
    void sgFieldsKindAbandoned(int ARow);
    void imgCardMouseDown(Qt::MouseButton Button, float X, float Y,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void FreeTextTancarOK(int Row, const QString &text);
    // A design change the operator can undo, named for the buttons' tooltips.
    void DesignChanged(const QString &what);
    void btnUndoStepClick();
    void btnRedoStepClick();
    // Removes the selected frames' fields once the operator agrees; true when the key was used.
    bool DeleteSelection();
    // Copies the selected frames' fields; pasted on either side of any template, offset so the
    // copy is seen, a kind the side holds already refused with the duplicate warning.
    bool CopySelection();
    bool PasteFields();

    bool Modified() const { return FCardFields && FCardFields->Document().Modified(); }
    TCardFields *cardFields() const { return FCardFields.get(); }
    QGraphicsScene *Scene() const { return FScene; }
    TRectangle *RCapturePhotoCard() const { return FRCapturePhotoCard; }
    TPhotoCard *photoCard() const { return FPhotoCard; }
    TCanvasImage *imgCard() const { return FImgCard; }
    QToolButton *btnExit() const { return FBtnExit; }
    QToolButton *btnPreviousUser() const { return FBtnPreviousUser; }
    QToolButton *btnNextUseer() const { return FBtnNextUseer; }
    TButtonPopup *btnCardList() const { return FBtnCardList; }
    TCardSelection *selection() const { return FSelection.get(); }
    TCardView *cardView() const { return scaledLayoutCard; }
    static const TImageList &imgListFields();

private:
    // The template buttons as the document's modified flag is.
    void CardTemplateModifyed(bool isModifyed);
    QWidget *CreateToolBar();
    QWidget *CreateLeftPanel();
    QWidget *CreateCardArea();
    void SetCardSize(int width, int height);
    static QString SideName(int side);
    static void FileCorrupted(const QString &fileName);
    // The template buttons tell why the template file is not open; an empty reason: it is open.
    void SetFileFailure(const QString &reason);
    // Why there is no template, and what to do.
    QString FileNotOpen() const;
    // False, having told the operator, while the template file is not open.
    bool TemplateFileOpen() const;
    // The frames that can be selected on the card, in the fields' order.
    QList<TCardFrame> SelectableFrames() const;
    // The fields' rows of the selected frames, in order.
    QList<int> SelectedRows() const;
    // A key on the card view: true when it was used.
    bool CardKey(int key, Qt::KeyboardModifiers modifiers);
    // The design starts over (loaded, new, saved): nothing to undo.
    void TemplateShown();
    void UpdateStepButtons();
    // Puts a state of the history back, showing the side the step was made on.
    void RestoreStep(const std::optional<TCardDocument::TState> &state, int side);

    TdmDDBB &FDDBB;
    const TDM_PopupGadgets &FGadgets;
    TCardLog &FCardLog;
    TFCamera::TSourceFactory FCaptureFactory;
    std::unique_ptr<TCardFields> FCardFields;
    TFreeText *freeText = nullptr;
    QString FFileFailure;
    TDesignHistory<TCardDocument::TState> FHistory;
    // While above 0, changes are parts of a step already named (or no step: a side shown).
    int FQuiet = 0;
    // The name of the step that the fields' own change report belongs to (a removal); else a style.
    QString FFieldsStep;
    std::unique_ptr<TCardSelection> FSelection;
    QList<TCardFieldSettings> FCopied;

    QToolButton *FBtnExit;
    QToolButton *FBtnPreviousUser;
    QToolButton *FBtnNextUseer;
    QToolButton *btnCamera;
    TButtonPopup *FBtnCardList;
    QToolButton *btnSave;
    QToolButton *btnSaveAs;
    QToolButton *btnUndo;
    QToolButton *btnUndoStep;
    QToolButton *btnRedoStep;
    QToolButton *btnPrint;
    QLabel *textCardList;
    QComboBox *cbOrientation;
    QComboBox *cbFrontBackCard;
    QToolButton *btnPreview;
    QToolButton *btnExportPdf;
    QTableView *sgFields;
    QGraphicsScene *FScene;
    TCardView *scaledLayoutCard;
    TCanvasImage *FImgCard;
    TRectangle *FRCapturePhotoCard;
    TPhotoCard *FPhotoCard;
};
