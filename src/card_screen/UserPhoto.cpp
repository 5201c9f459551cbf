/*
 * Runs the card design screen: it builds the toolbar, the field grid and the card scene, and turns
 * clicks and keys into changes of the card document. Inicialitza opens a template file and creates
 * FCardFields, which is null before that and after a failed opening, so handlers test it first.
 * Design changes report to DesignChanged, which stores the document's whole state in FHistory for
 * undo and redo; a TQuiet raises FQuiet to hold such reports back. For print, preview and PDF the
 * screen passes itself on, and its side methods answer from a TDocumentCard made anew at each
 * call.
 */
#include "card_screen/UserPhoto.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "camera/Camera.h"
#include "camera/PhotoCrop.h"
#include "canvas/BusyCursor.h"
#include "canvas/ButtonPopup.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"
#include "card/CardArrange.h"
#include "card/FrameGeometry.h"
#include "card_screen/CardCanvas.h"
#include "card_screen/CardPreview.h"
#include "designer/CardGadgets.h"
#include "designer/CardListBox.h"
#include "designer/FreeText.h"
#include "designer/TextItem.h"
#include "template_store/CardLog.h"
#include "template_store/PictureReader.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *ToolButton(QWidget *parent, const QString &name, const QString &hint, const QString &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(PlainToolTip(hint));
    button->setIcon(PictoraIcon(icon));
    button->setFixedSize(33, 33);
    return button;
}

// The drop-down of field kinds in the grid's first column. Opening it on the empty last row
// makes that row a new field; a chosen kind brings the row and its field up to date.
class TKindEditor : public QStyledItemDelegate
{
public:
    TKindEditor(TFUserPhoto *screen) : QStyledItemDelegate(screen), FScreen(screen) {}

    // Rows 0 to Count() - 1 are fields and row Count() is the empty one. With 3 fields, opening
    // row 3 first adds a field without a kind, so the editor works on a row that exists. If the
    // editor closes without a choice, destroyEditor has that row removed again.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        TCardFields *fields = FScreen->cardFields();
        if (!fields || index.column() != TCardFields::ColKind)
            return nullptr;
        if (index.row() == fields->Count())
            fields->Afegir(QString());
        auto *editor = new QComboBox(parent);
        editor->addItems(fields->Kinds().isEmpty() ? CardKind::Offered({}) : fields->Kinds());
        return editor;
    }

    // A text that is not in the list gives findText -1, which leaves the box without a choice. Its
    // currentText is then empty, and setModelData takes that as no change.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = static_cast<QComboBox *>(editor);
        combo->setCurrentIndex(combo->findText(index.data().toString()));
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Nothing chosen is no change; the new row goes when the editor does.
        const QString kind = static_cast<QComboBox *>(editor)->currentText();
        if (kind.isEmpty())
            return;
        // The kind goes into the model before the screen is told, because sgFieldsEditingDone
        // brings the field up to date and records the document as it then stands.
        model->setData(index, kind);
        FScreen->sgFieldsEditingDone(index.column(), index.row());
    }

    // Left without a kind (Escape), the row opened as a new field is no field.
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        QStyledItemDelegate::destroyEditor(editor, index);
        FScreen->sgFieldsKindAbandoned(index.row());
    }

private:
    // Not owned here: the screen is the delegate's QObject parent and deletes it.
    TFUserPhoto *FScreen;
};

// The back side is offered for design unless the setting turns it off.
bool DesignBackSide()
{
    // A setting that cannot be read must not stop the screen from opening, so the setting's
    // default decides, with any number but 0 meaning yes.
    try {
        return TAPIRegistry::GetBoolExcept(SettingsFolder, Setting::DesignBackSide.Name);
    } catch (const Exception &) {
        return Setting::NumberDefault(Setting::DesignBackSide) != 0;
    }
}

// A button that cannot be used now is drawn faint, so a modified template shows at a glance.
void SetUsable(QWidget *button, bool usable)
{
    // The effect is made at the first call and reused afterwards. The cast gives null both for no
    // effect and for one of another type; setGraphicsEffect then hands the new one to the button,
    // which deletes an old one.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    button->setEnabled(usable);
    effect->setOpacity(usable ? 1 : TFUserPhoto::UnusableOpacity);
}

// Changes made while it lives are no steps of their own.
class TQuiet
{
public:
    // A depth and not a flag, so that guards can nest: when an inner one ends, the depth goes from
    // 2 to 1 and DesignChanged still records nothing. The int must outlive the guard.
    explicit TQuiet(int &depth) : FDepth(depth) { ++FDepth; }
    ~TQuiet() { --FDepth; }
    TQuiet(const TQuiet &) = delete;
    TQuiet &operator=(const TQuiet &) = delete;

private:
    int &FDepth;
};

// The card the outputs draw: the document as it stands, with the user shown.
TDocumentCard CardOf(const TCardFields &fields)
{
    return TDocumentCard(fields.Document(), fields.CardData());
}

} // namespace

const TImageList &TFUserPhoto::imgListFields()
{
    // Built at the first call and shared from then on by the free text box and the card list,
    // which are both given a reference to it.
    static const TImageList list(
        {"trash-delete", "ok", "refresh", "file", "change", "nok", "test", "test", "app-1", "app-2"});
    return list;
}

// The order of the three Create calls matters for the signals between them: the left panel is
// built while the scene does not exist yet. FCardFields stays null here; Inicialitza has to run
// before a card can be shown.
TFUserPhoto::TFUserPhoto(TdmDDBB &ddbb, TCardLog &cardLog, const TDM_PopupGadgets &gadgets, QWidget *parent)
    : QWidget(parent), FDDBB(ddbb), FGadgets(gadgets), FCardLog(cardLog)
{
    setObjectName("FUserPhoto");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CreateToolBar());
    auto *body = new QHBoxLayout;
    body->addWidget(CreateLeftPanel());
    body->addWidget(CreateCardArea(), 1);
    layout->addLayout(body, 1);
}

TFUserPhoto::~TFUserPhoto()
{
    // The card fields were given the grid, the scene and the frames, so they are closed here,
    // while those child widgets still exist. QWidget deletes its children only after this body.
    Tancar();
}

QWidget *TFUserPhoto::CreateToolBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName("ToolBar1");
    bar->setFixedHeight(33);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    FBtnExit = ToolButton(bar, "btnExit", "Back to the user list", "app-1");
    FBtnPreviousUser = ToolButton(bar, "btnPreviousUser", "Previous user", "align-left");
    FBtnNextUseer = ToolButton(bar, "btnNextUseer", "Next user", "align-right");
    btnCamera = ToolButton(bar, "btnCamera", "Photo", "camera-on");
    FBtnCardList = new TButtonPopup(bar);
    FBtnCardList->setObjectName("btnCardList");
    FBtnCardList->setToolTip("Card List");
    FBtnCardList->setIcon(PictoraIcon("card"));
    FBtnCardList->setFixedSize(45, 33);
    FBtnCardList->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnSave = ToolButton(bar, "btnSave", "Save", "ok");
    btnSaveAs = ToolButton(bar, "btnSaveAs", "Save As", "file");
    btnUndo = ToolButton(bar, "btnUndo", "Undo", "refresh");
    btnUndoStep = new QToolButton(bar);
    btnUndoStep->setObjectName("btnUndoStep");
    btnUndoStep->setText("Undo step");
    btnRedoStep = new QToolButton(bar);
    btnRedoStep->setObjectName("btnRedoStep");
    btnRedoStep->setText("Redo step");
    btnPrint = ToolButton(bar, "btnPrint", "Print", "change");
    btnPreview = ToolButton(bar, "btnPreview", "Preview: the pages the printer will receive", "search");
    btnExportPdf = ToolButton(bar, "btnExportPdf", "Export to PDF at card size", "export-pdf");
    for (QWidget *button : std::initializer_list<QWidget *>{
             FBtnExit, FBtnPreviousUser, FBtnNextUseer, btnCamera, FBtnCardList, btnSave, btnSaveAs, btnUndo,
             btnPrint, btnPreview, btnExportPdf, btnUndoStep, btnRedoStep})
        row->addWidget(button);
    row->addStretch(1);
    // Save, Save As and Undo test for an open template file inside Guarded, so a press without one
    // shows the reason and changes nothing.
    connect(btnSave, &QToolButton::clicked, this, [this] {
        TMsg::Guarded([this] {
            if (TemplateFileOpen())
                FCardFields->CardTemplate_Save();
        });
    });
    connect(btnSaveAs, &QToolButton::clicked, this, [this] {
        TMsg::Guarded([this] {
            if (TemplateFileOpen())
                FCardFields->CardTemplate_SaveAs();
        });
    });
    // This button loads the saved template again and so drops every change at once; btnUndoStep
    // goes back a single step through FHistory.
    connect(btnUndo, &QToolButton::clicked, this, [this] {
        TMsg::Guarded([this] {
            if (TemplateFileOpen())
                FCardFields->CardTemplate_Load();
        });
    });
    connect(btnUndoStep, &QToolButton::clicked, this, &TFUserPhoto::btnUndoStepClick);
    connect(btnRedoStep, &QToolButton::clicked, this, &TFUserPhoto::btnRedoStepClick);
    const auto shortcut = [this](const QKeySequence &keys, void (TFUserPhoto::*slot)()) {
        auto *s = new QShortcut(keys, this);
        // The keys work only while the focus is in this screen or one of its children, so other
        // windows keep their own Ctrl+Z.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &TFUserPhoto::btnUndoStepClick);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &TFUserPhoto::btnRedoStepClick);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TFUserPhoto::btnRedoStepClick);
    // Gives both step buttons their first state and tooltip, so it has to come after they are
    // created.
    UpdateStepButtons();
    // The list's own popup opens on the same click; without a template file there is none.
    connect(FBtnCardList, &QToolButton::clicked, this, [this] { TemplateFileOpen(); });
    connect(btnPrint, &QToolButton::clicked, this, [this] { TMsg::Guarded([this] { btnPrintClick(); }); });
    connect(btnPreview, &QToolButton::clicked, this,
            [this] { TMsg::Guarded([this] { btnPreviewClick(); }); });
    connect(btnExportPdf, &QToolButton::clicked, this,
            [this] { TMsg::Guarded([this] { btnExportPdfClick(); }); });
    // Needs no Guarded: btnCameraClick catches Exception itself, because it also has to put the
    // old photo back.
    connect(btnCamera, &QToolButton::clicked, this, &TFUserPhoto::btnCameraClick);
    return bar;
}

QWidget *TFUserPhoto::CreateLeftPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName("layoutLeft");
    panel->setFixedWidth(335);
    auto *column = new QVBoxLayout(panel);
    textCardList = PlainLabel("<no card>", panel);
    textCardList->setObjectName("textCardList");
    textCardList->setFrameShape(QFrame::StyledPanel);
    textCardList->setTextFormat(Qt::PlainText);
    QFont font = textCardList->font();
    font.setPixelSize(14);
    textCardList->setFont(font);
    column->addWidget(textCardList);
    auto *background = new QPushButton(PictoraIcon("file"), "Select Background Image", panel);
    background->setObjectName("btnSelectBackgroundImage");
    connect(background, &QPushButton::clicked, this, &TFUserPhoto::btnSelectBackgroundImageClick);
    column->addWidget(background);
    cbOrientation = new QComboBox(panel);
    cbOrientation->setObjectName("cbOrientation");
    // Filling the empty box already changes its index from -1 to 0. The slot is therefore
    // connected further down, after the items are in: cbOrientationChange sizes the scene, which
    // CreateCardArea has yet to make.
    cbOrientation->addItems({CardLayout::Landscape, CardLayout::Portrait});
    column->addWidget(cbOrientation);
    cbFrontBackCard = new QComboBox(panel);
    cbFrontBackCard->setObjectName("cbFrontBackCard");
    // The order is fixed: SideName, RestoreStep and OnTemplateLoaded all take index 0 for the
    // front and 1 for the back.
    cbFrontBackCard->addItems({"Front Card", "Back Card"});
    cbFrontBackCard->setToolTip("The side of the card to design");
    column->addWidget(cbFrontBackCard);
    connect(cbFrontBackCard, &QComboBox::currentIndexChanged, this, &TFUserPhoto::cbFrontBackCardChange);
    sgFields = new QTableView(panel);
    sgFields->setObjectName("sgFields");
    sgFields->verticalHeader()->hide();
    column->addWidget(sgFields, 1);
    // The view does not take ownership of a column's delegate; the delegate lives as a child of
    // the screen.
    sgFields->setItemDelegateForColumn(TCardFields::ColKind, new TKindEditor(this));
    connect(cbOrientation, &QComboBox::currentIndexChanged, this, &TFUserPhoto::cbOrientationChange);
    connect(sgFields, &QTableView::clicked, this,
            [this](const QModelIndex &index) { sgFieldsCellClick(index.row(), index.column()); });
    return panel;
}

QWidget *TFUserPhoto::CreateCardArea()
{
    auto *area = new QWidget(this);
    area->setObjectName("RecLayoutCard");
    area->setStyleSheet("#RecLayoutCard { background: #ffebcd; border: 1px solid grey; }");
    FScene = new QGraphicsScene(this);
    FImgCard = new TCanvasImage;
    FScene->addItem(FImgCard);
    FPhotoCard = new TPhotoCard;
    FScene->addItem(FPhotoCard);
    // The background and the photo are scaled once for the view, not at each repaint of a drag.
    FImgCard->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    FPhotoCard->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    FRCapturePhotoCard = new TRectangle;
    FScene->addItem(FRCapturePhotoCard);
    auto *handle = new TRectangle;
    handle->SetGeometry(QRectF(0, 0, 15, 15));
    FRCapturePhotoCard->SetSizeRec(handle);
    FRCapturePhotoCard->SetControl(FPhotoCard);
    FRCapturePhotoCard->SetGeometry(QRectF(328, 55, 91, 120));
    FImgCard->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF pos) {
        imgCardMouseDown(button, float(pos.x()), float(pos.y()), modifiers);
    };
    // The selection gets a function and not a list, so each call works out the frames from the
    // fields as they are then, after additions, removals or a change of card.
    FSelection = std::make_unique<TCardSelection>(FScene, FImgCard, [this] { return SelectableFrames(); });
    FSelection->OnModified = [this](const QString &what) { DesignChanged(what); };
    auto *canvas = new TCardCanvas(FScene, *FSelection, area);
    scaledLayoutCard = canvas->View();
    scaledLayoutCard->OnKey = [this](int key, Qt::KeyboardModifiers modifiers) {
        return CardKey(key, modifiers);
    };
    auto *fill = new QVBoxLayout(area);
    fill->setContentsMargins(8, 8, 8, 8);
    fill->addWidget(canvas);
    // Has to come last, since SetCardSize uses the scene, the background and the view, and all
    // three are set only now.
    SetCardSize(CardLayout::CardWidth, CardLayout::CardHeight);
    return area;
}

// The scene rectangle and the background keep the same size, so scene coordinates are card
// coordinates from 0,0. Fit runs after both, so the view is fitted to the new size.
void TFUserPhoto::SetCardSize(int width, int height)
{
    FScene->setSceneRect(0, 0, width, height);
    FImgCard->SetSize(QSizeF(width, height));
    scaledLayoutCard->Fit();
}

// Can run again for another file: the free text box is made once and kept, while the card fields
// are closed and built anew. On failure it leaves no card fields, stores the reason for later
// messages and throws the exception on to the caller.
void TFUserPhoto::Inicialitza(TDM_BS2API *t_gAPI, const QString &bbdd)
{
    cbFrontBackCard->setVisible(DesignBackSide());
    if (!freeText) {
        freeText = new TFreeText(this, 298, 134, 111, imgListFields(), 1, 5,
                                 [this](int Row, const QString &text) { FreeTextTancarOK(Row, text); });
        freeText->hide();
    }
    // The old fields are closed before the new ones are built, because both work on the same grid,
    // scene and frames.
    if (FCardFields) {
        FCardFields->Eliminar();
        FCardFields.reset();
    }
    // The callback's flag splits two cases: true is a design change and becomes a step, named by
    // FFieldsStep if a handler has set it and "Text style" otherwise; false means a template was
    // shown, which starts the history over.
    FCardFields = std::make_unique<TCardFields>(
        t_gAPI, FDDBB, FGadgets, sgFields, FImgCard, FScene, FRCapturePhotoCard, FPhotoCard, cbOrientation,
        [this](bool isModifyed) {
            if (isModifyed)
                DesignChanged(FFieldsStep.isEmpty() ? QStringLiteral("Text style") : FFieldsStep);
            else
                TemplateShown();
        });
    // The buttons follow the document's modified flag, the screen's only one.
    connect(&FCardFields->Document(), &TCardDocument::ModifiedChanged, this,
            [this](bool modified) { CardTemplateModifyed(modified); });
    // The grid shows the new card's rows: its columns and selection are new.
    sgFields->setColumnWidth(TCardFields::ColText, 140);
    sgFields->setColumnWidth(TCardFields::ColDelete, 23);
    sgFields->setColumnWidth(TCardFields::ColGlyph, 23);
    connect(sgFields->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFUserPhoto::sgFieldsSelChanged);
    FCardFields->OnTemplateLoaded = [this] {
        // The box goes back to the front without running cbFrontBackCardChange, which would
        // otherwise ask for a side in the middle of loading.
        const QSignalBlocker quiet(cbFrontBackCard);
        cbFrontBackCard->setCurrentIndex(0);
    };
    try {
        FCardFields->CreateCardList(this, bbdd, FBtnCardList, textCardList, imgListFields(), 1, 5);
    } catch (const Exception &e) {
        // A card half built from a file that did not open must not be saved over a template, nor
        // undone into an empty one.
        FCardFields->Eliminar();
        FCardFields.reset();
        // The document whose signal drives these buttons is gone, so nothing else would bring them
        // back to the unmodified state.
        CardTemplateModifyed(false);
        SetFileFailure("The template file \"" + bbdd + "\" is not open: " + e.Message());
        throw;
    }
    // Clears the reason and the tooltips that an earlier failed opening may have left.
    SetFileFailure(QString());
    TemplateShown();
}

// The reason is kept for FileNotOpen, and an empty one stands for an open file. The buttons are
// not disabled on failure: pressing one is how the user gets to read the reason.
void TFUserPhoto::SetFileFailure(const QString &reason)
{
    FFileFailure = reason;
    const std::pair<QWidget *, QString> buttons[] = {
        {btnSave, "Save"},
        {btnSaveAs, "Save As"},
        {btnUndo, "Undo: back to the saved template, every change since it was saved undone"},
        {FBtnCardList, "Card List"}};
    // The reason quotes the file's path and what the file said: the message box shows it as plain
    // text, a tooltip would take it for rich text.
    for (const auto &[button, hint] : buttons)
        button->setToolTip(PlainToolTip(
            reason.isEmpty() ? hint : hint + ": the template file is not open. Press to see why."));
    if (!reason.isEmpty())
        textCardList->setText("<template file not open>");
}

// The general sentence stands in when no reason has been stored, for instance before Inicialitza
// has run.
QString TFUserPhoto::FileNotOpen() const
{
    return (FFileFailure.isEmpty() ? QStringLiteral("The template file is not open.") : FFileFailure) +
           "\nClose any program that holds the file, or choose another file on the configuration page, then "
           "open the user list again.";
}

// More than a test: on false it has already shown the error, so callers just return without a
// message of their own.
bool TFUserPhoto::TemplateFileOpen() const
{
    if (FCardFields)
        return true;
    TMsg::ShowError(FileNotOpen());
    return false;
}

void TFUserPhoto::NewUser(const QString &user_id, bool exist_photo)
{
    // Throws where the buttons show a message, so the caller has to handle it. Past this check
    // freeText exists as well, since Inicialitza makes it before FCardFields.
    if (!FCardFields)
        throw Exception(FileNotOpen());
    btnCamera->setEnabled(!user_id.isEmpty());
    FCardFields->NewUser(user_id, exist_photo, freeText->listBox());
}

// The two buttons are opposites: with unsaved changes the card list is off, so no other template
// can be picked over them, and Undo is on.
void TFUserPhoto::CardTemplateModifyed(bool isModifyed)
{
    SetUsable(FBtnCardList, !isModifyed);
    SetUsable(btnUndo, isModifyed);
}

// May be called more than once; with FCardFields null it does nothing. An Exception is swallowed
// because the destructor calls this too.
void TFUserPhoto::Tancar()
{
    try {
        if (FCardFields)
            FCardFields->Eliminar();
        FCardFields.reset();
    } catch (const Exception &) {
        // Closing goes on whatever the template file says.
    }
}

// True means the caller may go on. Cancel, a failed save or a failed reload returns false, and the
// screen keeps its template.
bool TFUserPhoto::CanLeaveTemplate()
{
    if (!Modified())
        return true;
    // FCardFields is used without a test from here on, so Modified() has to be false whenever
    // there are no card fields.
    const QMessageBox::StandardButton answer =
        TMsg::MsgBox("The card template \"" + FCardFields->CardName() +
                         "\" has changes that are not saved.\nSave them before you go on?",
                     TMsgDlgType::mtConfirmation,
                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    try {
        if (answer == QMessageBox::Save)
            FCardFields->CardTemplate_Save();
        else if (answer == QMessageBox::Discard)
            FCardFields->CardTemplate_Load();
        else
            return false;
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
        return false;
    }
    // Asked again and not assumed: a save can come back without an exception and still leave the
    // changes unsaved, and then the user stays.
    return !Modified();
}

void TFUserPhoto::FileCorrupted(const QString &fileName)
{
    TMsg::MsgBox("File \"" + fileName + "\" is corrupted or doesn't exist", TMsgDlgType::mtError,
                 QMessageBox::Ok, QMessageBox::Ok);
}

void TFUserPhoto::btnSelectBackgroundImageClick()
{
    const std::optional<QString> file = TDialogs::OpenFileName(this, "Select Background Image", QString(),
                                                               QString(), PictureReader::FileFilter());
    if (!file)
        return;
    // Any Exception, from reading the picture or from setting it, is told as a corrupted file and
    // returns before a step is recorded.
    try {
        if (FCardFields)
            FCardFields->SetBackground(PictureReader::ReadFile(*file));
    } catch (const Exception &) {
        FileCorrupted(*file);
        return;
    }
    DesignChanged("Background");
}

// A text that is neither orientation, such as the empty one of a box without a choice, changes
// nothing. Otherwise the card is resized first, since the frames are then fitted to the new size.
void TFUserPhoto::cbOrientationChange()
{
    const QString chosen = cbOrientation->currentText();
    if (chosen == CardLayout::Landscape)
        SetCardSize(CardLayout::CardWidth, CardLayout::CardHeight);
    else if (chosen == CardLayout::Portrait)
        SetCardSize(CardLayout::CardHeight, CardLayout::CardWidth);
    else
        return;
    const QSizeF card = FImgCard->Size();
    // The frames are the screen's photo frame and the frame of each field. Turning the card swaps
    // width and height, so a frame near the right edge of the wide card could lie outside the
    // narrow one.
    std::vector<TRectangle *> frames{FRCapturePhotoCard};
    if (FCardFields)
        for (int i = 0; i < FCardFields->Count(); ++i)
            frames.push_back(FCardFields->Item(i)->RCapture);
    for (TRectangle *frame : frames)
        frame->SetGeometry(TFrameGeometry::WithinImage(frame->Geometry(), card));
    // The step holds the new orientation, whichever of the box's slots runs first.
    if (FCardFields)
        FCardFields->Document().SetOrientation(chosen);
    DesignChanged("Orientation");
}

// Only columns up to ColText of an existing field count. The field is brought up to date first, so
// the recorded step holds the finished change.
void TFUserPhoto::sgFieldsEditingDone(int ACol, int ARow)
{
    if (!FCardFields || ACol > TCardFields::ColText || ARow >= FCardFields->Count())
        return;
    FCardFields->UpgradeText(ARow);
    DesignChanged("Field kind");
}

// Runs whenever a kind editor closes, also after a normal choice, so a row that has a kind is left
// alone. The removal is quiet because a field that never got a kind is no step to undo.
void TFUserPhoto::sgFieldsKindAbandoned(int ARow)
{
    if (!FCardFields || ARow >= FCardFields->Count() || !FCardFields->Kind(ARow).isEmpty())
        return;
    const TQuiet quiet(FQuiet);
    FCardFields->Eliminar(ARow);
}

// Moving the selection is the moment when a doubled field is found and removed. CampDuplicat
// reports the pair through row1 and row2.
void TFUserPhoto::sgFieldsSelChanged()
{
    int row1 = -1, row2 = -1;
    if (!FCardFields || !FCardFields->CampDuplicat(row1, row2))
        return;
    const int current = sgFields->currentIndex().row();
    FFieldsStep = "Remove the duplicated field";
    // The row of the pair that is current goes, otherwise the second one. With doubles in rows 1
    // and 4, current row 1 removes 1 and current row 2 removes 4.
    FCardFields->Eliminar(current != row1 && current != row2 ? row2 : current);
    FFieldsStep.clear();
}

void TFUserPhoto::sgFieldsCellClick(int Row, int Column)
{
    if (!FCardFields)
        return;
    if (Column == TCardFields::ColDelete) {
        // The kind is read before the removal, when the row still holds this field. FFieldsStep is
        // set only around the call, so that the change callback names the step after it and later
        // changes do not inherit the name.
        FFieldsStep = "Remove field \"" + FCardFields->Kind(Row) + "\"";
        FCardFields->Eliminar(Row);
        FFieldsStep.clear();
        return;
    }
    if (Column != TCardFields::ColGlyph || Row >= FCardFields->Count())
        return;
    const QString kind = FCardFields->Kind(Row);
    if (kind == CardKind::Photo) {
        const std::optional<QString> file =
            TDialogs::OpenFileName(this, "Photo", QString(), QString(), PictureReader::FileFilter());
        QImage picture;
        // Leaving either the file dialog or the crop dialog ends here, with nothing saved and the
        // card unchanged.
        if (!file || !TFPhotoCrop::Execute(this, "Photo", PhotoAspect, *file, picture))
            return;
        try {
            FCardFields->SaveUserPhotoToBS2(picture);
            FPhotoCard->SetPhoto(picture);
        } catch (const Exception &e) {
            // The card keeps showing the photo the server still holds.
            TMsg::ShowError("File \"" + *file + "\" could not be used as the photo: " + e.Message());
        }
    } else if (CardKind::HasFreeText(kind)) {
        const QRect cell = sgFields->visualRect(sgFields->model()->index(Row, TCardFields::ColText));
        // The cell's corner is in the viewport's coordinates, while the box is a child of the
        // screen. The top is then limited so the box ends inside the screen: with a screen 600
        // high and a box 150 high, a cell at 500 puts the box at 450.
        QPoint at = sgFields->viewport()->mapTo(this, cell.topLeft());
        at.setY(std::min(at.y(), height() - freeText->height()));
        freeText->move(at);
        freeText->Text(Row, FCardFields->CellText(Row, TCardFields::ColText));
        freeText->show();
        freeText->raise();
    }
}

void TFUserPhoto::FreeTextTancarOK(int Row, const QString &text)
{
    // The box is shown without blocking the screen, so fields may have been removed while it was
    // open; a row past the end is dropped.
    if (!FCardFields || Row >= FCardFields->Count())
        return;
    FCardFields->Document().SetFieldText(Row, text);
    FCardFields->UpgradeText(Row);
    DesignChanged("Free text");
}

void TFUserPhoto::imgCardMouseDown(Qt::MouseButton Button, float X, float Y, Qt::KeyboardModifiers modifiers)
{
    if (Button != Qt::LeftButton || !FCardFields)
        return;
    // The view must have the focus for the next keys to reach CardKey, so that a frame just
    // clicked can be copied, deleted or moved on to FSelection's keys.
    scaledLayoutCard->setFocus();
    FSelection->Press(QPointF(X, Y), modifiers);
}

// Holds exactly one entry for each field, in row order. SelectedRows uses the position as the row
// and PasteFields takes the new fields from the end, so leaving out or reordering an entry would
// make them act on the wrong fields.
QList<TCardFrame> TFUserPhoto::SelectableFrames() const
{
    QList<TCardFrame> frames;
    if (!FCardFields)
        return frames;
    // The photo field's frame is the screen's photo frame, which keeps the photo's ratio.
    for (int i = 0; i < FCardFields->Count(); ++i)
        frames << (FCardFields->Kind(i) == CardKind::Photo
                       ? TCardFrame{FRCapturePhotoCard, PhotoAspect}
                       : TCardFrame{FCardFields->Item(i)->RCapture, TFrameGeometry::NoRatio});
    return frames;
}

// The result tells the view whether the key was used here. Ctrl with a key other than C or V falls
// through to the last line, so Ctrl+Delete deletes as well.
bool TFUserPhoto::CardKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        if (key == Qt::Key_C)
            return CopySelection();
        if (key == Qt::Key_V)
            return PasteFields();
    }
    return key == Qt::Key_Delete ? DeleteSelection() : FSelection->Key(key, modifiers);
}

// Matches frames by pointer and returns the rows in ascending order, which DeleteSelection relies
// on.
QList<int> TFUserPhoto::SelectedRows() const
{
    const QList<TRectangle *> selected = FSelection->Selected();
    const QList<TCardFrame> frames = SelectableFrames();
    QList<int> rows;
    for (int row = 0; row < frames.size(); ++row)
        if (selected.contains(frames[row].frame))
            rows << row;
    return rows;
}

// With nothing selected it returns false and keeps what was copied before. The settings are copied
// by value, so they can still be pasted after the fields are deleted or another side is shown.
bool TFUserPhoto::CopySelection()
{
    const QList<int> rows = FCardFields ? SelectedRows() : QList<int>();
    if (rows.isEmpty())
        return false;
    // The row numbers index this list, so it has to be the design of the side the frames belong
    // to, the one shown.
    const QList<TCardFieldSettings> fields = FCardFields->SideDesign(FCardFields->ShownSide()).fields;
    FCopied.clear();
    for (int row : rows)
        FCopied << fields[row];
    return true;
}

// CardArrange::Pasted decides which copied fields the shown side gets and puts the kinds it turns
// down into refused. The rest are added, recorded as one step and selected, and only then are the
// refusals told.
bool TFUserPhoto::PasteFields()
{
    if (!FCardFields || FCopied.isEmpty())
        return false;
    QStringList refused;
    const QList<TCardFieldSettings> pasted = CardArrange::Pasted(
        FCardFields->SideDesign(FCardFields->ShownSide()).fields, FCopied, FImgCard->Size(), refused);
    if (!pasted.isEmpty()) {
        {
            // Each added field, text and style would otherwise be a step of its own. The block has
            // to end before DesignChanged below, which records nothing while the guard lives.
            const TQuiet quiet(FQuiet);
            TCardDocument &document = FCardFields->Document();
            for (const TCardFieldSettings &field : pasted) {
                const int row = document.AddField(field.camp, field.rec);
                document.SetFieldText(row, field.text);
                document.SetFieldStyle(row, field.txt);
            }
        }
        DesignChanged(pasted.size() == 1 ? "Paste field \"" + pasted.first().camp + "\""
                                         : "Paste " + QString::number(pasted.size()) + " fields");
        // The new fields are the last rows. With 5 fields after pasting 2, mid(3) gives rows 3 and
        // 4. The frames must be asked for now, since those of the new fields did not exist
        // earlier.
        QList<TRectangle *> frames;
        for (const TCardFrame &frame : SelectableFrames().mid(FCardFields->Count() - pasted.size()))
            frames << frame.frame;
        FSelection->Select(frames);
    }
    QStringList warnings;
    for (const QString &kind : refused)
        warnings << TCardFields::DuplicateMessage(kind);
    if (!warnings.isEmpty())
        TMsg::MsgBox(warnings.join('\n'), TMsgDlgType::mtWarning, QMessageBox::Abort, QMessageBox::Abort);
    return true;
}

// Answering No also returns true: the key has been dealt with, even though nothing was removed.
bool TFUserPhoto::DeleteSelection()
{
    if (!FCardFields || FSelection->Selected().isEmpty())
        return false;
    const QList<int> rows = SelectedRows();
    const QString what = rows.size() == 1 ? "Remove field \"" + FCardFields->Kind(rows.first()) + "\""
                                          : "Remove " + QString::number(rows.size()) + " fields";
    if (TMsg::MsgBox(what + " from the card?", TMsgDlgType::mtConfirmation,
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return true;
    {
        const TQuiet quiet(FQuiet);
        // Goes from the last row up, because a removal shifts the rows below it. For rows 1 and 3,
        // removing 1 first would move the other field to row 2, and row 3 would be the wrong one.
        for (auto row = rows.crbegin(); row != rows.crend(); ++row)
            FCardFields->Eliminar(*row);
    }
    DesignChanged(what);
    return true;
}

// The step is the document's whole state and not a difference, so callers must have put the change
// into the document before they call. It does nothing under a TQuiet.
void TFUserPhoto::DesignChanged(const QString &what)
{
    if (FQuiet > 0 || !FCardFields)
        return;
    FHistory.Record(what, FCardFields->Document().State());
    UpdateStepButtons();
}

// The history starts again from the state now shown, so no undo can lead back into the template
// that was open before.
void TFUserPhoto::TemplateShown()
{
    CardTemplateModifyed(Modified());
    if (FCardFields)
        FHistory.Reset(FCardFields->Document().State());
    UpdateStepButtons();
}

void TFUserPhoto::UpdateStepButtons()
{
    btnUndoStep->setEnabled(FHistory.CanUndo());
    btnRedoStep->setEnabled(FHistory.CanRedo());
    btnUndoStep->setToolTip(PlainToolTip(FHistory.CanUndo()
                                             ? "Undo step: " + FHistory.UndoText() + " (Ctrl+Z)"
                                             : QStringLiteral("Nothing to undo")));
    btnRedoStep->setToolTip(PlainToolTip(FHistory.CanRedo()
                                             ? "Redo step: " + FHistory.RedoText() + " (Ctrl+Y)"
                                             : QStringLiteral("Nothing to redo")));
}

void TFUserPhoto::btnUndoStepClick()
{
    // The step undone was made on the side its design shows.
    const int side = FHistory.Current().shownSide;
    // side is read first because Undo moves the history's current state. If a step was made on the
    // back and the state before it shows the front, the older design is restored but the back
    // stays in view, where the change can be seen.
    RestoreStep(FHistory.Undo(), side);
}

void TFUserPhoto::btnRedoStepClick()
{
    const std::optional<TCardDocument::TState> state = FHistory.Redo();
    // A redone state already shows the side its step was made on. Front is only a filler when
    // there is nothing to redo, as RestoreStep then returns at once.
    RestoreStep(state, state ? state->shownSide : TCardDocument::Front);
}

// Does nothing without a state, that is at either end of the history.
void TFUserPhoto::RestoreStep(const std::optional<TCardDocument::TState> &state, int side)
{
    if (!state || !FCardFields)
        return;
    {
        const TQuiet quiet(FQuiet);
        FCardFields->Document().Restore(*state);
        // Comes after Restore, since the state carries a shown side of its own and side has to
        // win. The box then follows with its signals blocked, so that cbFrontBackCardChange does
        // not show the side a second time.
        FCardFields->Document().SetShownSide(side);
        const QSignalBlocker still(cbFrontBackCard);
        cbFrontBackCard->setCurrentIndex(FCardFields->ShownSide() == CardLayout::Back ? 1 : 0);
    }
    // Undo and Redo have moved the position in the history, and the guard above kept DesignChanged
    // from refreshing the buttons.
    UpdateStepButtons();
}

void TFUserPhoto::btnCameraClick()
{
    if (!FCardFields)
        return;
    // held keeps the photo from before the dialog, while photo is the one handed to the camera and
    // then saved. The new photo is shown only after the save has gone through.
    const QImage held = FPhotoCard->Photo();
    QImage photo = held;
    try {
        if (!TFCamera::Execute(this, "Photo", PhotoAspect, photo, FCaptureFactory))
            return;
        FCardFields->SaveUserPhotoToBS2(photo);
        FPhotoCard->SetPhoto(photo);
    } catch (const Exception &e) {
        // The card keeps showing the photo the server still holds.
        FPhotoCard->SetPhoto(held);
        TMsg::ShowError(e.Message());
    }
}

// Turns the side box's index into the name ShowSide expects; anything but 0 counts as the back.
QString TFUserPhoto::SideName(int side)
{
    return side == 0 ? CardLayout::Front : CardLayout::Back;
}

// Looking at the other side is no change of the design, so it runs quietly and leaves no step.
void TFUserPhoto::ShowSide(const QString &side)
{
    if (!FCardFields)
        return;
    const TQuiet quiet(FQuiet);
    FCardFields->ShowSide(side);
}

void TFUserPhoto::cbFrontBackCardChange()
{
    ShowSide(SideName(cbFrontBackCard->currentIndex()));
}

// Without a card there is one side, in landscape, nothing to confirm and nothing painted, so code
// that draws from the screen needs no test of its own.
int TFUserPhoto::SideCount() const
{
    return FCardFields ? CardOf(*FCardFields).SideCount() : 1;
}

QPageLayout::Orientation TFUserPhoto::SideOrientation(int side) const
{
    return FCardFields ? CardOf(*FCardFields).SideOrientation(side) : QPageLayout::Landscape;
}

bool TFUserPhoto::ConfirmPrint()
{
    return !FCardFields || CardOf(*FCardFields).ConfirmPrint();
}

void TFUserPhoto::PaintSide(int side, QPainter &painter, const QRectF &target,
                            const TPrinterCalibration &calibration)
{
    if (FCardFields)
        CardOf(*FCardFields).PaintSide(side, painter, target, calibration);
}

// Writes one log entry for a print, with an empty failure meaning success. Without a user there is
// nobody to log, so nothing is written.
void TFUserPhoto::Printed(const QString &destination, int sides, const QString &failure)
{
    if (!FCardFields || FCardFields->User().UserId().isEmpty())
        return;
    TCardLogEntry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.user_id = FCardFields->User().UserId();
    entry.user_name = FCardFields->User().Name();
    entry.template_name = FCardFields->CardName();
    entry.printer = destination;
    entry.sides = sides;
    entry.outcome = failure.isEmpty() ? CardLogOutcome::Printed : CardLogOutcome::Failed;
    entry.reason = failure;
    try {
        FCardLog.Add(entry);
    } catch (const Exception &e) {
        // A failed print is told on its own; a printed card missing from the log is told here.
        if (failure.isEmpty())
            TMsg::ShowError("The card was printed, but it is missing from the card log. " + e.Message());
    }
}

// The file, the card's own confirmation and the print dialog each can end the job, in that order.
// The busy cursor starts only after the last question has been answered.
void TFUserPhoto::btnPrintClick()
{
    if (!TemplateFileOpen())
        return;
    if (!ConfirmPrint())
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!TDialogs::Print(this, printer))
        return;
    const TBusyCursor busy;
    CardOutput::Print(*this, printer);
}

void TFUserPhoto::btnPreviewClick()
{
    if (!TemplateFileOpen())
        return;
    std::unique_ptr<TCardPreview> preview;
    {
        // The busy cursor covers only the building of the preview; the block ends before exec, so
        // the user gets a normal pointer in the dialog.
        const TBusyCursor busy;
        preview = std::make_unique<TCardPreview>(*this, QPrinterInfo::availablePrinterNames(),
                                                 QPrinterInfo::defaultPrinterName(), this);
    }
    preview->exec();
}

// Builds the name from the user's id and name: id 7 and name A/B give "7 A_B.pdf". Without card
// fields, or with both empty, it is "card.pdf".
QString TFUserPhoto::ExportFileName() const
{
    QString name = FCardFields ? FCardFields->User().UserId() + " " + FCardFields->User().Name() : QString();
    // A name from the server must not reach another folder or hold what a file system refuses.
    static const QRegularExpression refused(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    // Each refused character becomes an underscore; simplified then trims the ends and joins runs
    // of spaces, which also turns the lone space of an empty id and name into nothing.
    name = name.replace(refused, QStringLiteral("_")).simplified();
    // Leading dots go, since such a name is a hidden file on Unix systems.
    while (name.startsWith('.'))
        name.remove(0, 1);
    // The cut to 120 characters comes before the ending is added, so a long name never loses its
    // ".pdf".
    return (name.isEmpty() ? QStringLiteral("card") : name.left(120)) + ".pdf";
}

void TFUserPhoto::btnExportPdfClick()
{
    if (!TemplateFileOpen())
        return;
    const std::optional<QString> file = TDialogs::SaveFileName(
        this, "Export to PDF", TDialogs::DocumentsFolder(), ExportFileName(), "PDF (*.pdf)");
    if (!file)
        return;
    // An empty printer name means the PDF is drawn with the default calibration; otherwise it
    // takes over the calibration stored for that printer.
    const QString printer = TPrinterCalibration::PdfPrinter();
    const TBusyCursor busy;
    CardOutput::ExportPdf(*this, *file,
                          printer.isEmpty() ? TPrinterCalibration() : TPrinterCalibration::Read(printer));
}
