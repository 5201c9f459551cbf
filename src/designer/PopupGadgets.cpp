/*
 * Builds the small editor for a text's style, from font and size to colour, alignment and barcode
 * symbology. TDM_PopupGadgets supplies the pictures and the font list to the gadgets it creates. A
 * control's handler copies the current style, changes its own field and passes the whole to
 * TStyleValue::Edit, which stores it and hands it on; most handlers then call OnModifyed. The font
 * list and the colour chooser sit in popups and are given the gadget's style value by reference,
 * so that value has to exist before they are built.
 */
#include "designer/PopupGadgets.h"

#include "canvas/ButtonPopup.h"
#include "canvas/ColorPanel.h"
#include "canvas/PlainText.h"
#include "card/Symbol.h"
#include "designer/OkCancelButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Row heights and the gadget's size.
constexpr int GadgetWidth = 260;
// Gives the gadget 3 * 30 = 90 pixels; the top row is fixed at this height and the other two
// divide what is left.
constexpr int RowHeight = 30;
// Style on two rows, the text's options on the third.
constexpr int GadgetHeight = 3 * RowHeight;

// A label that runs OnClick on the left press, without waiting for the release. Other buttons, or
// an empty OnClick, do nothing.
class TClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && OnClick)
            OnClick();
    }
};

// For the style labels this colour is also their state: StyleLabelClick reads it back from the
// palette and compares it with StyleOn, so the alpha has to be kept, as fromRgba does.
void SetTextColor(QWidget *widget, QRgb color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    widget->setPalette(palette);
}

// The popup that holds widget, or none.
TPopup *HoldingPopup(QWidget *widget)
{
    // Starts at the widget itself and climbs its parents, which reaches the popup because
    // PopupBelow made it the content's parent.
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *popup = qobject_cast<TPopup *>(w))
            return popup;
    return nullptr;
}

// Wraps content in a popup made for target. The content becomes the popup's child, so it is
// deleted with the popup and HoldingPopup can climb from it. The size is adjusted last, once the
// layout holds the content and can tell how much room it needs.
TPopup *PopupBelow(QWidget *target, QWidget *owner, QWidget *content)
{
    auto *popup = new TPopup(target, owner);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(popup);
    layout->addWidget(content);
    popup->adjustSize();
    return popup;
}

// Up to 12 significant digits and no trailing zeros: 12 gives "12" and 12.5 gives "12.5".
QString SizeText(qreal size)
{
    return QString::number(size, 'g', 12);
}

} // namespace

// The order of the names matters, as the gadgets use their positions: in the two alignment lists
// 0, 1 and 2 are the alignment values, in FImage_Varis they are the colour, OK and cancel
// pictures. FFontsModel is filled from the sorted FFontsList, so that list must be declared before
// it, and a position in the list is also the row in the model.
TDM_PopupGadgets::TDM_PopupGadgets(QObject *parent)
    : QObject(parent), FImage_TextAlign({"align-center", "align-left", "align-right"}),
      FImage_TextJustify({"justify-center", "justify-top", "justify-bottom"}),
      FImage_Varis({"text-color", "ok", "nok"}), FFontsList(true),
      FFontsModel(new QStringListModel(FFontsList.Names(), this))
{}

TDM_PopupGadgets::~TDM_PopupGadgets() = default;

// The gadget is a Qt child of AOWner and is deleted with it. The starting style is not handed on;
// handOn hears only of later edits.
TGadgetText *TDM_PopupGadgets::CreateGadgetText(QWidget *AOWner, const TTextSettings &style,
                                                TStyleValue::THandOn handOn,
                                                TNotifyModifyed procedure_modifyed) const
{
    return new TGadgetText(AOWner, style, std::move(handOn), *this, std::move(procedure_modifyed));
}

// --- the style value ---

TStyleValue::TStyleValue(const TTextSettings &style, THandOn handOn)
    : FStyle(style), FHandOn(std::move(handOn))
{}

// Stores first, then hands on the stored style. Nothing is compared here, so an equal style is
// handed on again; a caller that wants to avoid this checks beforehand, as SymbologyChange does.
void TStyleValue::Edit(const TTextSettings &style)
{
    FStyle = style;
    if (FHandOn)
        FHandOn(FStyle);
}

// --- size box ---

const QStringList TComboEditNumeric::Sizes{"6",  "8",  "10", "12", "15", "20",
                                           "25", "30", "35", "40", "50", "60"};

TComboEditNumeric::TComboEditNumeric(QWidget *AOwner, TNotifyModifyed procedure_modifyed)
    : QLineEdit(AOwner), OnModifyed(std::move(procedure_modifyed)), FBtn(new QToolButton(this))
{
    setObjectName("sizeBox");
    FBtn->setObjectName("btnSizeList");
    FBtn->setArrowType(Qt::DownArrow);
    FBtn->setFixedWidth(10);
    FBtn->setCursor(Qt::ArrowCursor);
    // Keeps the typed text clear of the 10 pixel button that resizeEvent places at the right edge.
    setTextMargins(0, 0, 10, 0);

    FList = new QListWidget;
    FList->setObjectName("sizeList");
    FList->addItems(Sizes);
    FList->setFixedSize(60, 200);
    FPopup = PopupBelow(this, this, FList);
    connect(FList, &QListWidget::itemClicked, this, [this] { SizeListClick(); });
    connect(FBtn, &QToolButton::clicked, this, [this] { FPopup->SetIsOpen(!FPopup->IsOpen()); });
    // Enter or leaving the box commits, once per edit: leaving it untouched changes nothing.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (!isModified())
            return;
        // Cleared before OnChange runs: Enter and then leaving the box raise editingFinished
        // twice, and the second time finds nothing to commit.
        setModified(false);
        if (OnChange)
            OnChange();
    });
}

void TComboEditNumeric::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // Shortcuts (Ctrl+A, Ctrl+V) and keys that type nothing pass; of typed characters only
    // digits and backspace.
    const bool character = !typed.isEmpty() && !(event->modifiers() & Qt::ControlModifier);
    if (character) {
        // A digit or backspace is reported before the line edit handles it, and a letter is
        // swallowed. Enter gives a control character, neither accepted nor printable, so it still
        // reaches QLineEdit and commits. Pasted text does not pass through this test, so
        // SizeChange must cope with words.
        const QChar c = typed.at(0);
        const bool accepted = (c >= '0' && c <= '9') || c == QChar(8);
        if (!accepted && (c.isPrint() || c == QChar(8)))
            return;
        if (accepted && OnModifyed)
            OnModifyed();
    }
    QLineEdit::keyPressEvent(event);
}

void TComboEditNumeric::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // In a 40 x 22 box the button lands at x = 40 - 10 - 1 = 29 and is 20 pixels high, one pixel
    // inside the edge.
    FBtn->setGeometry(width() - FBtn->width() - 1, 1, FBtn->width(), height() - 2);
}

void TComboEditNumeric::SizeListClick()
{
    const QListWidgetItem *item = FList->currentItem();
    if (!item)
        return;
    // setText clears the modified flag, so editingFinished will not commit this size; OnChange is
    // called here instead.
    setText(item->text());
    if (OnChange)
        OnChange();
    FPopup->SetIsOpen(false);
}

// --- font list ---

TGadgetListBox::TGadgetListBox(QWidget *AOwner, float AWidth, float AHeight, QLabel *AFontNameLabel,
                               TStyleValue &style, const TDM_PopupGadgets &gadgets,
                               TNotifyModifyed procedure_modifyed)
    : QWidget(AOwner), OnModifyed(std::move(procedure_modifyed)), FList(new QListView(this)), FStyle(style),
      FfontNameLabel(AFontNameLabel)
{
    setFixedSize(qRound(AWidth), qRound(AHeight));
    FList->setObjectName("fontList");
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FList);
    FList->setModel(gadgets.FontsModel());
    // A position in the font list is a row of the model. A family that is not in the list leaves
    // no row current, and the style keeps its name until the operator clicks a row.
    const int current = gadgets.FontsList().IndexOf(FStyle.Style().FontFamily);
    if (current >= 0)
        FList->setCurrentIndex(FList->model()->index(current, 0));
    else
        FList->setCurrentIndex(QModelIndex());
    connect(FList, &QListView::clicked, this, [this] { FontListClick(); });
    connect(FList, &QListView::doubleClicked, this, [this] { FontListDblClick(); });
}

void TGadgetListBox::FontListClick()
{
    const QString family = FList->currentIndex().data().toString();
    if (!FList->currentIndex().isValid() || family.isEmpty())
        return;
    TTextSettings settings = FStyle.Style();
    settings.FontFamily = family;
    FStyle.Edit(settings);
    FfontNameLabel->setText(family);
    if (OnModifyed)
        OnModifyed();
}

void TGadgetListBox::FontListDblClick()
{
    // Takes the row just as a single click does, then closes the popup if the list sits in one.
    FontListClick();
    if (TPopup *popup = HoldingPopup(this))
        popup->SetIsOpen(false);
}

// --- colour chooser ---

TGadgetColorPanel::TGadgetColorPanel(QWidget *AOwner, float AWidth, float AHeight, const TImageList &imgVaris,
                                     TStyleValue &style, QRgb AColor, TNotifyModifyed procedure_modifyed)
    : QFrame(AOwner), OnModifyed(std::move(procedure_modifyed)), FColorPanel(new TColorPanel(this)),
      FStyle(style), Fcolor(AColor)
{
    setObjectName("colorChooser");
    setFixedSize(qRound(AWidth), qRound(AHeight));
    FColorPanel->setCurrentColor(QColor::fromRgba(AColor));
    // Makes the panel square: a width of 160 less two margins of 3 is 154, the same as this
    // height. In a chooser 186 high, 186 - 3 - 154 = 29 pixels remain for the buttons.
    FColorPanel->setFixedHeight(qRound(AWidth) - 6);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 0);
    layout->setSpacing(0);
    layout->addWidget(FColorPanel);
    AddOkCancelButtons(
        layout, this, imgVaris.Icon(1), imgVaris.Icon(2), "btnColor", [this] { ColorOKClick(); },
        [this] { ColorCancelClick(); });
    connect(FColorPanel, &TColorPanel::currentColorChanged, this, [this] { ColorPanelChange(); });
}

// Hands the colour on while the operator is still choosing. Fcolor is left alone, as cancel needs
// the earlier colour.
void TGadgetColorPanel::ColorPanelChange()
{
    TTextSettings settings = FStyle.Style();
    settings.FontColor = FColorPanel->currentColor().rgba();
    FStyle.Edit(settings);
    if (OnModifyed)
        OnModifyed();
}

void TGadgetColorPanel::ColorOKClick()
{
    // No edit is needed, since ColorPanelChange has handed on each change; OK only makes this the
    // colour a later cancel goes back to.
    Fcolor = FColorPanel->currentColor().rgba();
    ClosePopup();
}

// Goes back to the colour of the last OK, or to the starting one if there was none. Start with
// red, confirm blue, then try green: cancel gives blue. Only the colour is put back, so the other
// style fields keep their edits.
void TGadgetColorPanel::ColorCancelClick()
{
    TTextSettings settings = FStyle.Style();
    settings.FontColor = Fcolor;
    FStyle.Edit(settings);
    // The panel shows the restored colour next time.
    FColorPanel->setCurrentColor(QColor::fromRgba(Fcolor));
    ClosePopup();
}

void TGadgetColorPanel::ClosePopup()
{
    if (TPopup *popup = HoldingPopup(this))
        popup->SetIsOpen(false);
}

// --- the gadget ---

TGadgetText::TGadgetText(QWidget *AOWner, const TTextSettings &style, TStyleValue::THandOn handOn,
                         const TDM_PopupGadgets &gadgets, TNotifyModifyed procedure_modifyed)
    : QFrame(AOWner), OnModifyed(std::move(procedure_modifyed)), FStyle(style, std::move(handOn))
{
    setObjectName("GadgetText");
    setFixedSize(GadgetWidth, GadgetHeight);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(5, 5);
    shadow->setBlurRadius(8);
    setGraphicsEffect(shadow);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The rows read FStyle for their first state, so it is set in the initialiser list, ahead of
    // this call.
    rows->addWidget(BuildTopRow(gadgets));
    rows->addWidget(
        BuildBottomRow(gadgets.Image_TextAlign(), gadgets.Image_TextJustify(), gadgets.Image_Varis()));
    rows->addWidget(BuildOptionsRow(), 1);
}

QWidget *TGadgetText::BuildOptionsRow()
{
    const TTextSettings &style = FStyle.Style();
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(5, 3, 5, 3);
    layout->setSpacing(5);
    FShrinkToFit = new QCheckBox(QStringLiteral("Shrink to fit"), row);
    FShrinkToFit->setObjectName("CB_shrinkToFit");
    FShrinkToFit->setToolTip(QStringLiteral("Lower the font size, down to 6 points, until the text fits its "
                                            "frame; the stored size stays the design size"));
    // Set before toggled is connected, so that showing the stored value does not count as an edit.
    FShrinkToFit->setChecked(style.ShrinkToFit);
    connect(FShrinkToFit, &QCheckBox::toggled, this, [this] { ShrinkToFitClick(); });
    layout->addWidget(FShrinkToFit);
    FSymbology = new QComboBox(row);
    FSymbology->setObjectName("CB_symbology");
    FSymbology->setToolTip(QStringLiteral("Barcode symbology"));
    for (const QString &name : Symbology::Names())
        FSymbology->addItem(Symbology::Caption(name), name);
    // A name this version does not know stays chosen (and stored) until another is picked.
    const QString current = style.Symbology.isEmpty() ? Symbology::Code128 : style.Symbology;
    if (FSymbology->findData(current) < 0)
        FSymbology->addItem(Symbology::Caption(current), current);
    FSymbology->setCurrentIndex(FSymbology->findData(current));
    // activated is raised by the operator's choice and not by setCurrentIndex, so filling the box
    // edits nothing. The box then stays hidden until SetSymbologyVisible(true).
    connect(FSymbology, &QComboBox::activated, this, [this] { SymbologyChange(); });
    FSymbology->hide();
    layout->addWidget(FSymbology, 1);
    layout->addStretch();
    return row;
}

void TGadgetText::SetSymbologyVisible(bool visible)
{
    FSymbology->setVisible(visible);
}

void TGadgetText::ShrinkToFitClick()
{
    // Copies the style as it is now, so that this edit carries along what the other controls have
    // changed since the gadget was built.
    TTextSettings settings = FStyle.Style();
    settings.ShrinkToFit = FShrinkToFit->isChecked();
    FStyle.Edit(settings);
    Notify();
}

void TGadgetText::SymbologyChange()
{
    TTextSettings settings = FStyle.Style();
    const QString chosen = FSymbology->currentData().toString();
    // The default is stored as no name, as in a template that never chose one.
    settings.Symbology = chosen == Symbology::Code128 ? QString() : chosen;
    // Picking the entry in use hands nothing on. The test comes after Code128 became the empty
    // name, so it also matches a style that never chose a symbology.
    if (settings.Symbology == FStyle.Style().Symbology)
        return;
    FStyle.Edit(settings);
    Notify();
}

QWidget *TGadgetText::BuildTopRow(const TDM_PopupGadgets &gadgets)
{
    const TTextSettings &style = FStyle.Style();
    auto *row = new QWidget(this);
    row->setFixedHeight(RowHeight);
    auto *layout = new QHBoxLayout(row);
    // (30 - 22) / 2 = 4 pixels above and below centre the 22 pixel controls in the row.
    const int vertical = (RowHeight - 22) / 2;
    layout->setContentsMargins(5, vertical, 5, vertical);
    layout->setSpacing(5);

    auto *fontButton = new TButtonPopup(row);
    fontButton->setObjectName("btnFont");
    fontButton->setFixedSize(120, 22);
    auto *fontName = PlainLabel(style.FontFamily, fontButton);
    fontName->setObjectName("fontNameLabel");
    // The name and the arrow cover the button, so both let the mouse through; otherwise a click on
    // them would not reach it.
    fontName->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *arrow = PlainLabel(QStringLiteral("\u25BE"), fontButton);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setFixedWidth(15);
    auto *inButton = new QHBoxLayout(fontButton);
    inButton->setContentsMargins(3, 0, 0, 0);
    inButton->addWidget(fontName, 1);
    inButton->addWidget(arrow);
    fontButton->SetGlyph(arrow);
    // Made without a parent because PopupBelow puts it into the popup. It gets fontName so that a
    // click in the list can change the name on the button.
    FFontList = new TGadgetListBox(nullptr, 120, 200, fontName, FStyle, gadgets, [this] { Notify(); });
    TPopup *fontPopup = PopupBelow(fontButton, this, FFontList);
    fontPopup->SetTag(1);
    fontButton->SetPopup(fontPopup);
    layout->addWidget(fontButton);

    FSize = new TComboEditNumeric(row, [this] { Notify(); });
    FSize->setFixedSize(40, 22);
    FSize->setText(SizeText(style.FontSize));
    // Called when the box commits a typed size or one picked from its list; the callback given to
    // the constructor reports single keys instead.
    FSize->OnChange = [this] { SizeChange(); };
    layout->addWidget(FSize);

    const struct
    {
        const char *caption, *name;
        bool on;
    } styles[] = {
        {"B", "L_bold", style.Bold}, {"I", "L_italic", style.Italic}, {"U", "L_underline", style.Underline}};
    // The tag is the position in styles and in FStyleLabels, and StyleLabelClick maps it to a
    // field: 0 bold, 1 italic, 2 underline. A change of order has to be made in all these places.
    // The letter's own font never changes; only its colour tells on from off.
    for (int tag = 0; tag < 3; ++tag) {
        auto *label = new TClickLabel(styles[tag].caption, row);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(styles[tag].name);
        label->setFixedWidth(20);
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setPixelSize(14);
        font.setBold(tag == 0);
        font.setItalic(tag == 1);
        font.setUnderline(tag == 2);
        label->setFont(font);
        SetTextColor(label, styles[tag].on ? StyleOn : StyleOff);
        label->OnClick = [this, tag] { StyleLabelClick(tag); };
        FStyleLabels.push_back(label);
        layout->addWidget(label);
    }
    layout->addStretch();
    return row;
}

QWidget *TGadgetText::BuildBottomRow(const TImageList &imgAlign, const TImageList &imgJustify,
                                     const TImageList &imgVaris)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(5, 3, 5, 3);
    layout->setSpacing(5);
    // AlignGroup returns a widget without a parent; adding it to the row's layout gives it one.
    layout->addWidget(AlignGroup(imgAlign, false));
    layout->addWidget(AlignGroup(imgJustify, true));

    auto *colorButton = new TButtonPopup(row);
    colorButton->setObjectName("btnColor");
    colorButton->setIcon(imgVaris.Icon(0));
    colorButton->setFixedWidth(20);
    colorButton->setAutoRaise(true);
    FColorPanel = new TGadgetColorPanel(nullptr, 160, 186, imgVaris, FStyle, FStyle.Style().FontColor,
                                        [this] { Notify(); });
    TPopup *colorPopup = PopupBelow(colorButton, this, FColorPanel);
    colorPopup->SetTag(1);
    colorButton->SetPopup(colorPopup);
    layout->addWidget(colorButton);
    layout->addStretch();
    return row;
}

QWidget *TGadgetText::AlignGroup(const TImageList &pictures, bool vertical)
{
    auto *group = new QFrame;
    group->setObjectName(vertical ? "justifyGroup" : "alignGroup");
    group->setFixedWidth(68);
    group->setAutoFillBackground(true);
    QPalette palette = group->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF808080));
    group->setPalette(palette);
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);
    const TTextAlign current = vertical ? FStyle.Style().VertAlign : FStyle.Style().HorzAlign;
    std::vector<QToolButton *> &buttons = vertical ? FJustify : FAlign;
    // Left (or top), centre, bottom (or right): picture indexes 1, 0, 2, which are the alignment values.
    for (const int index : {1, 0, 2}) {
        auto *button = new QToolButton(group);
        button->setObjectName(pictures.Name(index));
        button->setIcon(pictures.Icon(index));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFixedSize(20, 20);
        // The value travels with the button because its place in the row differs from it: left
        // comes first but stands for 1, centre comes second and stands for 0.
        button->setProperty("pictureIndex", index);
        button->setChecked(int(current) == index);
        layout->addSpacing(2);
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, button, vertical] {
            if (vertical)
                JustifyButtonClick(button);
            else
                AlignButtonClick(button);
        });
        buttons.push_back(button);
    }
    return group;
}

void TGadgetText::Notify()
{
    if (OnModifyed)
        OnModifyed();
}

void TGadgetText::StyleLabelClick(int tag)
{
    QLabel *label = FStyleLabels.at(size_t(tag));
    // The label's colour is the state that is flipped: a label in StyleOn goes off, and one in
    // another colour goes on.
    const bool on = label->palette().color(QPalette::WindowText).rgba() != StyleOn;
    SetTextColor(label, on ? StyleOn : StyleOff);
    TTextSettings settings = FStyle.Style();
    (tag == 0 ? settings.Bold : tag == 1 ? settings.Italic : settings.Underline) = on;
    FStyle.Edit(settings);
    Notify();
}

void TGadgetText::SizeChange()
{
    bool number = false;
    // Only whole numbers are taken. With 12.5 stored, typing a 7 behind it gives 12.57, which is
    // refused, and the box shows 12.5 again.
    const int size = FSize->text().toInt(&number);
    if (!number) {
        // Not a whole number (an empty box, a pasted word): the size stays and the box shows it again.
        FSize->setText(SizeText(FStyle.Style().FontSize));
        return;
    }
    // A size beyond a limit becomes that limit, and the box is rewritten so that it shows what is
    // stored.
    const int clamped = std::clamp(size, MinFontSize, MaxFontSize);
    if (clamped != size)
        FSize->setText(QString::number(clamped));
    TTextSettings settings = FStyle.Style();
    settings.FontSize = clamped;
    FStyle.Edit(settings);
    Notify();
}

void TGadgetText::GroupClick(std::vector<QToolButton *> &group, QToolButton *button, bool vertical)
{
    bool otherWasPressed = false;
    for (QToolButton *other : group) {
        if (other == button)
            continue;
        otherWasPressed = otherWasPressed || other->isChecked();
        other->setChecked(false);
    }
    // The click has already flipped the checkable button, so clicking the pressed one released it.
    // Pressing it again here keeps one button of the group down.
    button->setChecked(true);
    // A click on the choice already in force stops here, with nothing handed on. With left in
    // force, a click on right finds left pressed, releases it and stores 2.
    if (!otherWasPressed)
        return;
    TTextSettings settings = FStyle.Style();
    const auto align = TTextAlign(button->property("pictureIndex").toInt());
    (vertical ? settings.VertAlign : settings.HorzAlign) = align;
    FStyle.Edit(settings);
    Notify();
}

void TGadgetText::AlignButtonClick(QToolButton *button)
{
    GroupClick(FAlign, button, false);
}

// Follows the same steps as AlignButtonClick, but the value goes into VertAlign, where 0 is
// centre, 1 top and 2 bottom.
void TGadgetText::JustifyButtonClick(QToolButton *button)
{
    GroupClick(FJustify, button, true);
}
