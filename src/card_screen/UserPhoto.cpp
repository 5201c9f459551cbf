#include "card_screen/UserPhoto.h"

#include "base/APIRegistry.h"
#include "base/BusyCursor.h"
#include "base/Dialogs.h"
#include "base/Exception.h"
#include "base/Msg.h"
#include "base/Parameters.h"
#include "base/PlainText.h"
#include "base/SettingNames.h"
#include "camera/Camera.h"
#include "card_screen/CardPreview.h"
#include "card_screen/CardRender.h"
#include "designer/ButtonPopup.h"
#include "designer/CardGadgets.h"
#include "designer/CardListBox.h"
#include "designer/FreeText.h"
#include "designer/TextItem.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Pictures are read at most this large: a card printed at 600 dpi needs about 2000 x 1300.
const int LargestPicture = 2400;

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

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = static_cast<QComboBox *>(editor);
        combo->setCurrentIndex(combo->findText(index.data().toString()));
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
        FScreen->sgFieldsEditingDone(index.column(), index.row());
    }

private:
    TFUserPhoto *FScreen;
};

// The back side is offered for design unless the setting turns it off.
bool DesignBackSide()
{
    try {
        return TAPIRegistry::GetBoolExcept(SettingsFolder, Setting::DesignBackSide.Name);
    } catch (const Exception &) {
        return Setting::NumberDefault(Setting::DesignBackSide) != 0;
    }
}

// A button that cannot be used now is drawn faint, so a modified template shows at a glance.
void SetUsable(QWidget *button, bool usable)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    button->setEnabled(usable);
    effect->setOpacity(usable ? 1 : TFUserPhoto::UnusableOpacity);
}

} // namespace

const QString TFUserPhoto::PictureFilter = QStringLiteral(
    "JPG (*.jpg);;JPEG (*.jpeg);;PNG (*.png);;BMP (*.bmp);;TIF (*.tif);;GIF (*.gif);;All Files (*)");

const TImageList &TFUserPhoto::imgListFields()
{
    static const TImageList list(
        {"trash-delete", "ok", "refresh", "file", "change", "nok", "test", "test", "app-1", "app-2"});
    return list;
}

TFUserPhoto::TFUserPhoto(TdmDDBB &ddbb, QWidget *parent) : QWidget(parent), FDDBB(ddbb)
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
    btnPrint = ToolButton(bar, "btnPrint", "Print", "change");
    btnPreview = ToolButton(bar, "btnPreview", "Preview: the pages the printer will receive", "search");
    btnExportPdf = ToolButton(bar, "btnExportPdf", "Export to PDF at card size", "export-pdf");
    for (QWidget *button :
         std::initializer_list<QWidget *>{FBtnExit, FBtnPreviousUser, FBtnNextUseer, btnCamera, FBtnCardList,
                                          btnSave, btnSaveAs, btnUndo, btnPrint, btnPreview, btnExportPdf})
        row->addWidget(button);
    row->addStretch(1);
    connect(btnSave, &QToolButton::clicked, this, [this] {
        TMsg::Guarded([this] {
            if (FCardFields)
                FCardFields->CardTemplate_Save();
        });
    });
    connect(btnSaveAs, &QToolButton::clicked, this, [this] {
        TMsg::Guarded([this] {
            if (FCardFields)
                FCardFields->CardTemplate_SaveAs();
        });
    });
    connect(btnUndo, &QToolButton::clicked, this, [this] {
        TMsg::Guarded([this] {
            if (FCardFields)
                FCardFields->CardTemplate_Load();
        });
    });
    connect(btnPrint, &QToolButton::clicked, this, [this] { TMsg::Guarded([this] { btnPrintClick(); }); });
    connect(btnPreview, &QToolButton::clicked, this,
            [this] { TMsg::Guarded([this] { btnPreviewClick(); }); });
    connect(btnExportPdf, &QToolButton::clicked, this,
            [this] { TMsg::Guarded([this] { btnExportPdfClick(); }); });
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
    cbOrientation->addItems({TCardFields::Landscape, TCardFields::Portrait});
    column->addWidget(cbOrientation);
    cbFrontBackCard = new QComboBox(panel);
    cbFrontBackCard->setObjectName("cbFrontBackCard");
    cbFrontBackCard->addItems({"Front Card", "Back Card"});
    cbFrontBackCard->setToolTip("The side of the card to design");
    column->addWidget(cbFrontBackCard);
    connect(cbFrontBackCard, &QComboBox::currentIndexChanged, this, &TFUserPhoto::cbFrontBackCardChange);
    sgFields = new QTableWidget(1, 4, panel);
    sgFields->setObjectName("sgFields");
    sgFields->setHorizontalHeaderLabels({"Fields", "Text", "", ""});
    sgFields->setColumnWidth(1, 140);
    sgFields->setColumnWidth(2, 23);
    sgFields->setColumnWidth(3, 23);
    sgFields->verticalHeader()->hide();
    column->addWidget(sgFields, 1);
    sgFields->setItemDelegateForColumn(TCardFields::ColKind, new TKindEditor(this));
    connect(cbOrientation, &QComboBox::currentIndexChanged, this, &TFUserPhoto::cbOrientationChange);
    connect(sgFields, &QTableWidget::cellClicked, this, &TFUserPhoto::sgFieldsCellClick);
    connect(sgFields, &QTableWidget::itemSelectionChanged, this, &TFUserPhoto::sgFieldsSelChanged);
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
    FRCapturePhotoCard = new TRectangle;
    FScene->addItem(FRCapturePhotoCard);
    auto *handle = new TRectangle;
    handle->SetGeometry(QRectF(0, 0, 15, 15));
    FRCapturePhotoCard->SetSizeRec(handle);
    FRCapturePhotoCard->SetControl(FPhotoCard);
    FRCapturePhotoCard->SetGeometry(QRectF(328, 55, 91, 120));
    FImgCard->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPointF pos) {
        imgCardMouseDown(button, float(pos.x()), float(pos.y()));
    };
    scaledLayoutCard = new QGraphicsView(FScene, area);
    scaledLayoutCard->setObjectName("scaledLayoutCard");
    scaledLayoutCard->setFrameShape(QFrame::NoFrame);
    scaledLayoutCard->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scaledLayoutCard->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scaledLayoutCard->move(16, 43);
    SetCardSize(CardWidth, CardHeight);
    return area;
}

void TFUserPhoto::SetCardSize(int width, int height)
{
    FScene->setSceneRect(0, 0, width, height);
    FImgCard->SetSize(QSizeF(width, height));
    scaledLayoutCard->setFixedSize(width, height);
}

void TFUserPhoto::Inicialitza(TDM_BS2API *t_gAPI, const QString &bbdd)
{
    cbFrontBackCard->setVisible(DesignBackSide());
    if (!freeText) {
        freeText = new TFreeText(this, 298, 134, 111, imgListFields(), 1, 5,
                                 [this](int Row, const QString &text) { FreeTextTancarOK(Row, text); });
        freeText->hide();
    }
    if (FCardFields) {
        FCardFields->Eliminar();
        FCardFields.reset();
    }
    FCardFields = std::make_unique<TCardFields>(
        t_gAPI, FDDBB, sgFields, FImgCard, FScene, FRCapturePhotoCard, FPhotoCard, cbOrientation,
        [this](bool isModifyed) { CardTemplateModifyed(isModifyed); });
    FCardFields->OnTemplateLoaded = [this] {
        const QSignalBlocker quiet(cbFrontBackCard);
        cbFrontBackCard->setCurrentIndex(0);
    };
    FCardFields->CreateCardList(this, bbdd, FBtnCardList, textCardList, imgListFields(), 1, 5);
}

void TFUserPhoto::NewUser(const QString &user_id, bool exist_photo)
{
    btnCamera->setEnabled(!user_id.isEmpty());
    FCardFields->NewUser(user_id, exist_photo, freeText->listBox());
}

void TFUserPhoto::CardTemplateModifyed(bool isModifyed)
{
    SetUsable(FBtnCardList, !isModifyed);
    SetUsable(btnUndo, isModifyed);
    CARD_TEMPLATE_MODIFYED = isModifyed;
}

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

QImage TFUserPhoto::LoadPicture(const QString &fileName)
{
    QImageReader reader(fileName);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > LargestPicture || size.height() > LargestPicture))
        reader.setScaledSize(size.scaled(LargestPicture, LargestPicture, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        throw Exception(reader.errorString());
    return image;
}

void TFUserPhoto::FileCorrupted(const QString &fileName)
{
    TMsg::MsgBox("File \"" + fileName + "\" is corrupted or doesn't exist", TMsgDlgType::mtError,
                 QMessageBox::Ok, QMessageBox::Ok);
}

void TFUserPhoto::btnSelectBackgroundImageClick()
{
    const std::optional<QString> file =
        TDialogs::OpenFileName(this, "Select Background Image", QString(), QString(), PictureFilter);
    if (!file)
        return;
    try {
        FImgCard->SetPicture(QPixmap::fromImage(LoadPicture(*file)));
    } catch (const Exception &) {
        FileCorrupted(*file);
        return;
    }
    CardTemplateModifyed(true);
}

void TFUserPhoto::cbOrientationChange()
{
    const QString chosen = cbOrientation->currentText();
    if (chosen == TCardFields::Landscape)
        SetCardSize(CardWidth, CardHeight);
    else if (chosen == TCardFields::Portrait)
        SetCardSize(CardHeight, CardWidth);
    else
        return;
    CardTemplateModifyed(true);
    const QSizeF card = FImgCard->Size();
    std::vector<TRectangle *> frames{FRCapturePhotoCard};
    if (FCardFields)
        for (int i = 0; i < FCardFields->Count(); ++i)
            frames.push_back(FCardFields->Item(i)->RCapture);
    for (TRectangle *frame : frames) {
        QRectF r = frame->Geometry();
        r.setWidth(std::min(r.width(), card.width()));
        r.setHeight(std::min(r.height(), card.height()));
        if (r.right() > card.width())
            r.moveLeft(card.width() - r.width());
        if (r.bottom() > card.height())
            r.moveTop(card.height() - r.height());
        frame->SetGeometry(r);
    }
}

void TFUserPhoto::sgFieldsEditingDone(int ACol, int ARow)
{
    if (!FCardFields || ACol > TCardFields::ColText || ARow >= FCardFields->Count())
        return;
    FCardFields->UpgradeText(ARow);
    CardTemplateModifyed(true);
}

void TFUserPhoto::sgFieldsSelChanged()
{
    int row1 = -1, row2 = -1;
    if (!FCardFields || !FCardFields->CampDuplicat(row1, row2))
        return;
    const int current = sgFields->currentRow();
    if (current != row1 && current != row2)
        FCardFields->Eliminar(row2);
    else
        FCardFields->Eliminar(current);
}

void TFUserPhoto::sgFieldsCellClick(int Row, int Column)
{
    if (!FCardFields)
        return;
    if (Column == TCardFields::ColDelete) {
        FCardFields->Eliminar(Row);
        return;
    }
    if (Column != TCardFields::ColGlyph || Row >= FCardFields->Count())
        return;
    const QString kind = FCardFields->Kind(Row);
    if (kind == CardKind::Photo) {
        const std::optional<QString> file =
            TDialogs::OpenFileName(this, "Photo", QString(), QString(), PictureFilter);
        if (!file)
            return;
        const QImage held = FPhotoCard->Photo();
        try {
            const QImage picture = LoadPicture(*file);
            FCardFields->SaveUserPhotoToBS2(picture);
            FPhotoCard->SetPhoto(picture);
        } catch (const Exception &e) {
            // The card keeps showing the photo the server still holds.
            FPhotoCard->SetPhoto(held);
            TMsg::ShowError("File \"" + *file + "\" could not be used as the photo: " + e.Message());
        }
    } else if (CardKind::HasFreeText(kind)) {
        const QRect cell = sgFields->visualRect(sgFields->model()->index(Row, TCardFields::ColText));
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
    if (QTableWidgetItem *item = sgFields->item(Row, TCardFields::ColText))
        item->setText(text);
    FCardFields->UpgradeText(Row);
    CardTemplateModifyed(true);
}

void TFUserPhoto::imgCardMouseDown(Qt::MouseButton Button, float X, float Y)
{
    if (Button != Qt::LeftButton || !FCardFields)
        return;
    const auto modified = [this] { FrameModifyed(); };
    if (FRCapturePhotoCard->isVisible() &&
        FRCapturePhotoCard->Activar(FImgCard, X, Y, modified, true, PhotoAspect))
        return;
    for (int i = 0; i < FCardFields->Count(); ++i) {
        TRectangle *frame = FCardFields->Item(i)->RCapture;
        if (frame->isVisible() && frame->Activar(FImgCard, X, Y, modified, true, -1))
            return;
    }
}

void TFUserPhoto::btnCameraClick()
{
    if (!FCardFields)
        return;
    const QImage held = FPhotoCard->Photo();
    QImage photo = held;
    try {
        if (!TFCamera::Execute(this, "Photo", PhotoAspect, photo))
            return;
        FCardFields->SaveUserPhotoToBS2(photo);
        FPhotoCard->SetPhoto(photo);
    } catch (const Exception &e) {
        // The card keeps showing the photo the server still holds.
        FPhotoCard->SetPhoto(held);
        TMsg::ShowError(e.Message());
    }
}

QString TFUserPhoto::SideName(int side)
{
    return side == 0 ? TCardFields::Front : TCardFields::Back;
}

void TFUserPhoto::ShowSide(const QString &side)
{
    if (!FCardFields)
        return;
    const bool modified = CARD_TEMPLATE_MODIFYED;
    FCardFields->ShowSide(side);
    CardTemplateModifyed(modified);
}

void TFUserPhoto::cbFrontBackCardChange()
{
    ShowSide(SideName(cbFrontBackCard->currentIndex()));
}

int TFUserPhoto::SideCount() const
{
    return FCardFields && FCardFields->SideDesigned(TCardFields::Back) ? 2 : 1;
}

QPageLayout::Orientation TFUserPhoto::SideOrientation(int side) const
{
    const QString orientation =
        FCardFields ? FCardFields->SideOrientation(SideName(side)) : TCardFields::Landscape;
    return orientation == TCardFields::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

QStringList TFUserPhoto::CodeProblems()
{
    if (!FCardFields)
        return {};
    const QString shown = FCardFields->ShownSide();
    QStringList problems;
    for (int side = 0; side < SideCount(); ++side) {
        ShowSide(SideName(side));
        for (const QString &problem : FCardFields->SymbolProblems())
            problems << (side == 0 ? problem : "Back, " + problem);
    }
    ShowSide(shown);
    return problems;
}

bool TFUserPhoto::ConfirmPrint()
{
    return TCardFields::ConfirmPrint(CodeProblems());
}

void TFUserPhoto::PaintSide(int side, QPainter &painter, const QRectF &target,
                            const TPrinterCalibration &calibration)
{
    // The side not on the screen is put there for the drawing and the shown one comes back.
    const QString shown = FCardFields ? FCardFields->ShownSide() : TCardFields::Front;
    ShowSide(SideName(side));
    {
        std::vector<QGraphicsItem *> aids{FRCapturePhotoCard};
        for (int i = 0; FCardFields && i < FCardFields->Count(); ++i)
            aids.push_back(FCardFields->Item(i)->RCapture);
        const TDesignAidsHidden hidden(aids);
        RenderCard(*FScene, painter, target, calibration);
    }
    ShowSide(shown);
}

void TFUserPhoto::btnPrintClick()
{
    if (!ConfirmPrint())
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!TDialogs::Print(this, printer))
        return;
    const TBusyCursor busy;
    CardOutput::Print(*this, printer);
}

int TFUserPhoto::PaintCard(QPainter &painter, QPagedPaintDevice &device,
                           const TPrinterCalibration &calibration)
{
    CardOutput::PaintPages(*this, painter, device, calibration);
    return SideCount();
}

void TFUserPhoto::btnPreviewClick()
{
    std::unique_ptr<TCardPreview> preview;
    {
        const TBusyCursor busy;
        preview = std::make_unique<TCardPreview>(*this, QPrinterInfo::availablePrinterNames(),
                                                 QPrinterInfo::defaultPrinterName(), this);
    }
    preview->exec();
}

QString TFUserPhoto::ExportFileName() const
{
    QString name = FCardFields ? FCardFields->User().UserId() + " " + FCardFields->User().Name() : QString();
    // A name from the server must not reach another folder or hold what a file system refuses.
    static const QRegularExpression refused(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    name = name.replace(refused, QStringLiteral("_")).simplified();
    while (name.startsWith('.'))
        name.remove(0, 1);
    return (name.isEmpty() ? QStringLiteral("card") : name.left(120)) + ".pdf";
}

void TFUserPhoto::btnExportPdfClick()
{
    const std::optional<QString> file = TDialogs::SaveFileName(
        this, "Export to PDF", TDialogs::DocumentsFolder(), ExportFileName(), "PDF (*.pdf)");
    if (!file)
        return;
    const QString printer = TPrinterCalibration::PdfPrinter();
    const TBusyCursor busy;
    CardOutput::ExportPdf(*this, *file,
                          printer.isEmpty() ? TPrinterCalibration() : TPrinterCalibration::Read(printer));
}
