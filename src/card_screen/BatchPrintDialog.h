#pragma once

#include "card_screen/BatchPrint.h"

#include <QDialog>

class QComboBox;

// What printing cards away from the card screen needs: the card printer, the log, the
// server and the template file.
struct TCardPrinting
{
    TCardPrinter &cards;
    TCardLog &log;
    TDM_BS2API *api;
    QString bbdd;
};

// Asks whether a batch goes to the printer as one job per card or one job for all.
class TFBatchPrint : public QDialog
{
public:
    TFBatchPrint(QWidget *owner, int count, const QString &templateName);

    TBatchJobs Jobs() const;

private:
    QComboBox *cbJobs;
};

// Prints the cards of the users with the template, in their order: asks how (for more than one
// user) and where, shows the progress (user n of N, name) with Cancel, and ends with a summary.
// Failures are shown, never raised.
void PrintUserCards(QWidget *owner, const TCardPrinting &printing, const QString &templateName,
                    const QList<TBatchUser> &users);
