#pragma once

#include "card_screen/CardOutput.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QHBoxLayout;
class QLabel;

// Shows the pages a printer will receive for a card, drawn by the same render function, and
// prints them on the chosen printer. With no printer installed the page is the print dialog's
// first page and printing goes through that dialog.
class TCardPreview : public QDialog
{
public:
    static constexpr qreal PreviewDpi = 150;

    TCardPreview(TCardSides &card, const QStringList &printerNames, const QString &current, QWidget *parent);

    QString PrinterName() const;
    const QList<QImage> &Pages() const { return FPages; }
    // Prints on the chosen printer; raises when it is gone or fails. False: the operator stopped.
    bool PrintCard();

private:
    void ShowPages();

    TCardSides &FCard;
    QComboBox *FPrinters;
    QHBoxLayout *FPagesRow;
    QLabel *FPageSize;
    QList<QImage> FPages;
};
