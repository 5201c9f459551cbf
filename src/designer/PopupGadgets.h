#pragma once

#include "canvas/Icons.h"
#include "card/CardDesign.h"
#include "designer/FontsList.h"

#include <QFrame>
#include <QLineEdit>
#include <QObject>
#include <QRgb>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QListWidget;
class QStringListModel;
class QToolButton;
class TButtonPopup;
class TColorPanel;
class TGadgetText;
class TPopup;

using TNotifyModifyed = std::function<void()>;

// The text style a gadget edits: a value of its own, every change handed on to where the style is
// kept (the card document), which the card's text then follows.
class TStyleValue
{
public:
    using THandOn = std::function<void(const TTextSettings &style)>;

    TStyleValue(const TTextSettings &style, THandOn handOn);

    const TTextSettings &Style() const { return FStyle; }
    // A change made in the gadget: kept and handed on.
    void Edit(const TTextSettings &style);
    // The style as it is kept now, changed elsewhere: not handed back.
    void Follow(const TTextSettings &style) { FStyle = style; }

private:
    TTextSettings FStyle;
    THandOn FHandOn;
};

// The pictures of the style gadgets and the installed font families, made once by the main window
// and handed to the screens, which share it with every gadget.
class TDM_PopupGadgets : public QObject
{
public:
    explicit TDM_PopupGadgets(QObject *parent = nullptr);
    ~TDM_PopupGadgets() override;

    // The picture index of an alignment is its value: 0 centre, 1 leading, 2 trailing.
    const TImageList &Image_TextAlign() const { return FImage_TextAlign; }
    const TImageList &Image_TextJustify() const { return FImage_TextJustify; }
    // 0 text colour, 1 OK, 2 cancel.
    const TImageList &Image_Varis() const { return FImage_Varis; }
    const TFontsList &FontsList() const { return FFontsList; }
    // The families as a model every gadget's font list shows.
    QStringListModel *FontsModel() const { return FFontsModel; }

    TGadgetText *CreateGadgetText(QWidget *AOWner, const TTextSettings &style, TStyleValue::THandOn handOn,
                                  TNotifyModifyed procedure_modifyed) const;

private:
    TImageList FImage_TextAlign;
    TImageList FImage_TextJustify;
    TImageList FImage_Varis;
    TFontsList FFontsList;
    QStringListModel *FFontsModel;
};

// The font size box: digits only, with a drop-down list of common sizes.
class TComboEditNumeric : public QLineEdit
{
public:
    static const QStringList Sizes;

    TComboEditNumeric(QWidget *AOwner, TNotifyModifyed procedure_modifyed);

    TPopup *Popup() const { return FPopup; }
    QListWidget *List() const { return FList; }
    QToolButton *Button() const { return FBtn; }
    void SizeListClick();

    TNotifyModifyed OnModifyed;
    // The text was committed (Enter, leaving the box, or a size chosen in the list).
    std::function<void()> OnChange;

protected:
    void keyPressEvent(QKeyEvent *event) override; // the KeyDown filter
    void resizeEvent(QResizeEvent *event) override;

private:
    TPopup *FPopup;
    QListWidget *FList;
    QToolButton *FBtn;
};

// The list of font families on the font button's popup.
class TGadgetListBox : public QWidget
{
public:
    TGadgetListBox(QWidget *AOwner, float AWidth, float AHeight, QLabel *AFontNameLabel, TStyleValue &style,
                   const TDM_PopupGadgets &gadgets, TNotifyModifyed procedure_modifyed);

    QListView *List() const { return FList; }
    void FontListClick();
    void FontListDblClick();

    TNotifyModifyed OnModifyed;

private:
    QListView *FList;
    TStyleValue &FStyle;
    QLabel *FfontNameLabel;
};

// The colour chooser on the colour button's popup; cancel brings back the last confirmed colour.
class TGadgetColorPanel : public QFrame
{
public:
    TGadgetColorPanel(QWidget *AOwner, float AWidth, float AHeight, const TImageList &imgVaris,
                      TStyleValue &style, QRgb AColor, TNotifyModifyed procedure_modifyed);

    TColorPanel *ColorPanel() const { return FColorPanel; }
    QRgb color() const { return Fcolor; }
    void ColorPanelChange();
    void ColorOKClick();
    void ColorCancelClick();

    TNotifyModifyed OnModifyed;

private:
    void ClosePopup();

    TColorPanel *FColorPanel;
    TStyleValue &FStyle;
    QRgb Fcolor;
};

// The style panel of one card field's text: family, size, bold, italic, underline, both
// alignments and colour, shrink to fit, and a barcode's symbology. It edits a style value: each change
// is handed on at once, then notified.
class TGadgetText : public QFrame
{
public:
    // Font sizes the box accepts; a stored fractional size stays until it is changed.
    static constexpr int MinFontSize = 1;
    static constexpr int MaxFontSize = 1000;
    static constexpr QRgb StyleOn = 0xFF000000;
    static constexpr QRgb StyleOff = 0xFF808080;

    TGadgetText(QWidget *AOWner, const TTextSettings &style, TStyleValue::THandOn handOn,
                const TDM_PopupGadgets &gadgets, TNotifyModifyed procedure_modifyed);

    const TTextSettings &Style() const { return FStyle.Style(); }
    // The field's style changed elsewhere: the next change starts from it.
    void FollowStyle(const TTextSettings &style) { FStyle.Follow(style); }
    TComboEditNumeric *SizeBox() const { return FSize; }
    TGadgetListBox *FontList() const { return FFontList; }
    TGadgetColorPanel *ColorChooser() const { return FColorPanel; }
    QLabel *StyleLabel(int tag) const { return FStyleLabels.at(size_t(tag)); }
    // Buttons of the horizontal (false) or vertical (true) group, left to right.
    const std::vector<QToolButton *> &AlignButtons(bool vertical) const
    {
        return vertical ? FJustify : FAlign;
    }

    QCheckBox *ShrinkToFitBox() const { return FShrinkToFit; }
    QComboBox *SymbologyBox() const { return FSymbology; }
    // The symbology choice is shown for barcode fields only.
    void SetSymbologyVisible(bool visible);

    void StyleLabelClick(int tag);
    void SizeChange();
    void ShrinkToFitClick();
    void SymbologyChange();
    void AlignButtonClick(QToolButton *button);
    void JustifyButtonClick(QToolButton *button);

    TNotifyModifyed OnModifyed;

private:
    QWidget *BuildTopRow(const TDM_PopupGadgets &gadgets);
    QWidget *BuildBottomRow(const TImageList &imgAlign, const TImageList &imgJustify,
                            const TImageList &imgVaris);
    QWidget *BuildOptionsRow();
    QWidget *AlignGroup(const TImageList &pictures, bool vertical);
    void GroupClick(std::vector<QToolButton *> &group, QToolButton *button, bool vertical);
    void Notify();

    TStyleValue FStyle;
    TComboEditNumeric *FSize = nullptr;
    TGadgetListBox *FFontList = nullptr;
    TGadgetColorPanel *FColorPanel = nullptr;
    QCheckBox *FShrinkToFit = nullptr;
    QComboBox *FSymbology = nullptr;
    std::vector<QLabel *> FStyleLabels;
    std::vector<QToolButton *> FAlign;
    std::vector<QToolButton *> FJustify;
};
