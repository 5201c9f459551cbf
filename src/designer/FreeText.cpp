/*
 * Lets the operator edit one text and insert placeholders from a list. Text() loads a row and
 * keeps the text twice, as given and as the memo shows it, so EditedText() can tell whether
 * anything changed. OK passes the row and that result to the callback and hides the editor; cancel
 * only hides it, and the next Text() replaces what was left in the memo.
 */
#include "designer/FreeText.h"

#include "canvas/Icons.h"
#include "designer/OkCancelButtons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TFreeText::TFreeText(QWidget *AOwner, float AWidth, float AHeight, float AListBoxWidth,
                     const TImageList &imgVaris, int imgOK, int imgNOK, TTancarOK procedure_tancarOK)
    : QFrame(AOwner), OnTancarOK(std::move(procedure_tancarOK)), FListBox(new QListWidget(this)),
      FMemo(new QPlainTextEdit(this))
{
    setObjectName("FreeText");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedSize(qRound(AWidth), qRound(AHeight));
    FMemo->setObjectName("memo");
    FListBox->setObjectName("listBox");

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 0, 3);
    row->setSpacing(0);
    row->addWidget(FMemo, 1);

    auto *side = new QWidget(this);
    side->setFixedWidth(qRound(AListBoxWidth));
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(2, 3, 3, 0);
    column->setSpacing(0);
    column->addWidget(FListBox, 1);
    auto *buttons = new QWidget(side);
    buttons->setFixedHeight(30);
    AddOkCancelButtons(
        new QHBoxLayout(buttons), buttons, imgVaris.Icon(imgOK), imgVaris.Icon(imgNOK), "btnFreeText",
        [this] { FreeTextOKClick(); }, [this] { hide(); });
    column->addWidget(buttons);
    row->addWidget(side);

    connect(FListBox, &QListWidget::itemDoubleClicked, this, [this] { InsertPlaceholder(); });
    FMemo->viewport()->installEventFilter(this);
}

void TFreeText::Text(int ARow, const QString &AText)
{
    FRow = ARow;
    FMemo->setPlainText(AText);
    FGivenText = AText;
    // Read back from the memo, not copied from AText, so that EditedText() compares two texts with
    // the same line breaks.
    FShownText = FMemo->toPlainText();
}

QString TFreeText::EditedText() const
{
    // The memo turns every line break into LF: a text left as it was goes back as it was given,
    // and a changed one keeps the CR LF breaks it was given with.
    const QString text = FMemo->toPlainText();
    if (text == FShownText)
        return FGivenText;
    // Given "a" CR LF "b" and edited to "a" LF "c", the result is "a" CR LF "c". One CR LF in the
    // given text is enough to turn every break into CR LF.
    return FGivenText.contains(QLatin1String("\r\n")) ? QString(text).replace('\n', QLatin1String("\r\n"))
                                                      : text;
}

void TFreeText::FreeTextOKClick()
{
    if (OnTancarOK)
        OnTancarOK(FRow, EditedText());
    hide();
}

void TFreeText::InsertPlaceholder()
{
    const QListWidgetItem *selected = FListBox->currentItem();
    if (!selected || !selected->isSelected())
        return;
    // At the caret itself: a selection made by the double click stays in the text.
    QTextCursor cursor = FMemo->textCursor();
    cursor.clearSelection();
    // With the selection cleared this inserts and replaces nothing; setTextCursor then moves the
    // visible caret behind the placeholder.
    cursor.insertText(selected->text());
    FMemo->setTextCursor(cursor);
    FMemo->setFocus();
}

bool TFreeText::eventFilter(QObject *watched, QEvent *event)
{
    // The memo's mouse events arrive at its viewport, hence the filter there. Returning true keeps
    // the double click from the memo, which would otherwise select the word under it.
    if (watched == FMemo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        InsertPlaceholder();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
