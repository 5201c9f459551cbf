#pragma once

#include <QFont>
#include <QFrame>
#include <QListWidgetItem>
#include <QRgb>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class TImageList;

// The drop-down list of card templates: the two action entries, then one entry per template.
class TCardListBox : public QWidget
{
public:
    // "New Card" and "Delete Card" come first.
    static constexpr int ActionEntries = 2;

    TCardListBox(QWidget *AOwner, float AWidth, float AHeight);

    QListWidget *ListBox() const { return FListBox; }
    // Whether any entry, the action entries included, has exactly this text.
    bool ExistsCard(const QString &card_name) const;
    // Removes the first entry with exactly this text; false when there is none.
    bool DeleteCard(const QString &card_name);
    // The first template entry, after the action entries.
    bool First(QString &card_name) const;

private:
    QListWidget *FListBox;
};

// One entry of the template list: 25 high, with its own font size, style and colour.
class TCardListBoxItem : public QListWidgetItem
{
public:
    struct TStyle
    {
        bool Bold = false;
        bool Italic = false;
        bool Underline = false;
    };
    static constexpr int Height = 25;

    TCardListBoxItem(TCardListBox *AOwner, const QString &AText, TStyle style, QRgb color, float size);
};

// The popup in which the operator names a template. OK hands the name to OnTancarOK and leaves
// the popup open: the handler hides it when it accepts the name.
class TCardName : public QFrame
{
public:
    using TTancarOK = std::function<void(const QString &text)>;
    static constexpr QRgb HeaderAlarmColor = 0xFFFF0000;
    static constexpr QRgb HeaderNormalColor = 0xFF000000;

    TCardName(QWidget *AOwner, const TImageList &imgVaris, int imgOK, int imgNOK);

    // Opens the popup centred on its owner with header AText and card_name in the edit box.
    void EditCardName(const QString &AText, const QString &card_name, TTancarOK procedure_tancarOK);
    void HeaderAlarm();
    void HeaderNormal();
    QLabel *Header() const { return FHeader; }
    QLineEdit *Edit() const { return FEdit; }
    void CardNameOKClick();

    TTancarOK OnTancarOK;

private:
    void SetHeaderColor(QRgb color);

    QWidget *FOwner;
    QLabel *FHeader;
    QLineEdit *FEdit;
};
