/*
 * Provides the widgets for picking and naming card templates: a fixed-size list searched by the
 * exact text of its entries, entries that style and add themselves, and a small popup with an edit
 * box. The popup is built once, hidden, and reused: each opening sets its header, text and handler
 * anew. Return and OK take the same path to that handler, while Cancel only hides the popup.
 */
#include "designer/CardListBox.h"

#include "canvas/Icons.h"
#include "canvas/PlainText.h"
#include "designer/OkCancelButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

TCardListBox::TCardListBox(QWidget *AOwner, float AWidth, float AHeight)
    : QWidget(AOwner), FListBox(new QListWidget(this))
{
    setObjectName("CardListBox");
    setFixedSize(qRound(AWidth), qRound(AHeight));
    FListBox->setObjectName("ListBox");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FListBox);
}

bool TCardListBox::ExistsCard(const QString &card_name) const
{
    for (int i = 0; i < FListBox->count(); ++i)
        if (FListBox->item(i)->text() == card_name)
            return true;
    return false;
}

bool TCardListBox::DeleteCard(const QString &card_name)
{
    for (int i = 0; i < FListBox->count(); ++i)
        if (FListBox->item(i)->text() == card_name) {
            // takeItem only detaches the entry and hands its ownership over, so it has to be
            // deleted here. The loop must end at once, as the later entries have moved up by one.
            delete FListBox->takeItem(i);
            return true;
        }
    return false;
}

bool TCardListBox::First(QString &card_name) const
{
    // With 2 action entries, a count of 2 means no template and card_name stays as it was; with a
    // count of 3, entry 2 is returned.
    if (FListBox->count() <= ActionEntries)
        return false;
    card_name = FListBox->item(ActionEntries)->text();
    return true;
}

TCardListBoxItem::TCardListBoxItem(TCardListBox *AOwner, const QString &AText, TStyle style, QRgb color,
                                   float size)
    : QListWidgetItem(AText)
{
    QFont font = AOwner->ListBox()->font();
    // Qt accepts only pixel sizes above zero: a size of 0.4 would round to 0, so it becomes 1.
    font.setPixelSize(std::max(1, qRound(size)));
    font.setBold(style.Bold);
    font.setItalic(style.Italic);
    font.setUnderline(style.Underline);
    setFont(font);
    setForeground(QColor::fromRgba(color));
    setSizeHint(QSize(0, Height));
    // The list owns the entry from here on, so it must be created with new and not deleted by its
    // creator.
    AOwner->ListBox()->addItem(this);
}

TCardName::TCardName(QWidget *AOwner, const TImageList &imgVaris, int imgOK, int imgNOK)
    : QFrame(AOwner), FOwner(AOwner), FHeader(PlainLabel(QString(), this)), FEdit(new QLineEdit(this))
{
    setObjectName("CardName");
    setFixedSize(170, 90);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    FHeader->setObjectName("Header");
    FHeader->setFixedHeight(25);
    FHeader->setAlignment(Qt::AlignCenter);
    QFont headerFont = FHeader->font();
    headerFont.setPixelSize(14);
    headerFont.setBold(true);
    FHeader->setFont(headerFont);
    FEdit->setObjectName("Edit");
    FEdit->setFixedHeight(25);
    FEdit->setAlignment(Qt::AlignCenter);
    QFont editFont = FEdit->font();
    editFont.setPixelSize(14);
    FEdit->setFont(editFont);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FHeader);
    auto *editRow = new QHBoxLayout;
    editRow->setContentsMargins(5, 5, 5, 0);
    editRow->addWidget(FEdit);
    layout->addLayout(editRow);
    AddOkCancelButtons(
        layout, this, imgVaris.Icon(imgOK), imgVaris.Icon(imgNOK), "btnCardName",
        [this] { CardNameOKClick(); }, [this] { hide(); });
    connect(FEdit, &QLineEdit::returnPressed, this, [this] { CardNameOKClick(); });
    HeaderNormal();
    // A child widget would otherwise appear together with its owner; EditCardName shows it when
    // needed.
    hide();
}

void TCardName::EditCardName(const QString &AText, const QString &card_name, TTancarOK procedure_tancarOK)
{
    // The header may still have the alarm colour from a name refused earlier.
    HeaderNormal();
    FHeader->setText(AText);
    FEdit->setText(card_name);
    OnTancarOK = std::move(procedure_tancarOK);
    // In an owner of 800 by 600, the popup of 170 by 90 goes to (315, 255).
    if (FOwner)
        move(FOwner->width() / 2 - width() / 2, FOwner->height() / 2 - height() / 2);
    show();
    raise();
    FEdit->setFocus();
}

void TCardName::CardNameOKClick()
{
    // The text goes out as typed, even when empty: judging it is up to the handler.
    if (OnTancarOK)
        OnTancarOK(FEdit->text());
}

void TCardName::HeaderAlarm()
{
    SetHeaderColor(HeaderAlarmColor);
}

void TCardName::HeaderNormal()
{
    SetHeaderColor(HeaderNormalColor);
}

void TCardName::SetHeaderColor(QRgb color)
{
    QPalette palette = FHeader->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    FHeader->setPalette(palette);
}
