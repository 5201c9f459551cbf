#pragma once

#include <QFrame>
#include <functional>

class QListWidget;
class QPlainTextEdit;
class TImageList;

// The editor of a free text: the text on the left, the placeholders that can be inserted on the
// right (double click), OK and cancel below them. OK hands the row and the text to OnTancarOK.
class TFreeText : public QFrame
{
    Q_OBJECT

public:
    using TTancarOK = std::function<void(int Row, const QString &text)>;

    TFreeText(QWidget *AOwner, float AWidth, float AHeight, float AListBoxWidth, const TImageList &imgVaris,
              int imgOK, int imgNOK, TTancarOK procedure_tancarOK);

    // Remembers the row being edited and shows its text.
    void Text(int ARow, const QString &AText);
    // The text OK hands on: the given one unless the operator changed it.
    QString EditedText() const;
    int Row() const { return FRow; }
    QListWidget *listBox() const { return FListBox; }
    QPlainTextEdit *memo() const { return FMemo; }
    // Inserts the selected placeholder at the memo's caret; nothing when none is selected.
    void InsertPlaceholder();
    void FreeTextOKClick();

    TTancarOK OnTancarOK;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListWidget *FListBox;
    QPlainTextEdit *FMemo;
    int FRow = -1;
    QString FGivenText;
    QString FShownText;
};
