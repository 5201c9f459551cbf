/*
 * Leads the operator from a list of users to printed cards: the template is read, the job choice
 * and the printer are asked, and the batch runs behind a progress window and ends in a summary.
 * TFBatchPrint only asks for the choice; PrintUserCards sets the order of steps and keeps the
 * printer, the progress window and the batch on its stack.
 */
#include "card_screen/BatchPrintDialog.h"

#include "base/Exception.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

TFBatchPrint::TFBatchPrint(QWidget *owner, int count, const QString &templateName) : QDialog(owner)
{
    setObjectName("FBatchPrint");
    setWindowTitle("Print selected");
    auto *layout = new QVBoxLayout(this);
    auto *text = PlainLabel(QString("Print the cards of %1 users with the template \"%2\".")
                                .arg(count)
                                .arg(Exception::Excerpt(templateName)),
                            this);
    text->setObjectName("lblBatch");
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    cbJobs = new QComboBox(this);
    cbJobs->setObjectName("cbJobs");
    // Jobs() reads the choice by position, so the order of these items must match its test for
    // index 1.
    cbJobs->addItems({"One print job per card", "One print job for all cards"});
    layout->addWidget(cbJobs);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("btnsBatch");
    buttons->button(QDialogButtonBox::Ok)->setText("Print");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TBatchJobs TFBatchPrint::Jobs() const
{
    return cbJobs->currentIndex() == 1 ? TBatchJobs::OneForAll : TBatchJobs::PerUser;
}

void PrintUserCards(QWidget *owner, const TCardPrinting &printing, const QString &templateName,
                    const QList<TBatchUser> &users)
{
    if (users.isEmpty())
        return;
    try {
        // A template that is not stored is told before any question.
        printing.cards.Prepare(printing.api, printing.bbdd, templateName);
        // One user is printed without the question, since both choices would give one job; with a
        // total of 1 the chosen file name is kept too.
        TBatchJobs jobs = TBatchJobs::PerUser;
        if (users.size() > 1) {
            TFBatchPrint ask(owner, int(users.size()), templateName);
            if (ask.exec() != QDialog::Accepted)
                return;
            jobs = ask.Jobs();
        }
        QPrinter printer(QPrinter::HighResolution);
        if (!TDialogs::Print(owner, printer))
            return;

        // Modal, so the rest of the window takes no input while the cards go out; each step lets
        // the Cancel button through.
        QProgressDialog progress("Printing the cards...", "Cancel", 0, int(users.size()), owner);
        progress.setObjectName("ProgressBatch");
        progress.setWindowTitle("Print selected");
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        // The window has to stay until close() below. The value set is the number of users done,
        // so it stays one below the maximum while the last card is printing.
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        TBatchPrint batch(printing.cards, printing.log, jobs);
        batch.SetProgress([&progress](int number, int total, const QString &name) {
            SetPlainLabelText(
                progress, QString("User %1 of %2: %3").arg(number).arg(total).arg(Exception::Excerpt(name)));
            // For user 3 of 5 the bar stands at 2. In a modal window setValue processes events, so
            // a click on Cancel is seen by the wasCanceled call after it; the other order would
            // notice it one card later.
            progress.setValue(number - 1);
            return !progress.wasCanceled();
        });
        const TBatchResult result = batch.Run(users, printer);
        progress.close();
        // Five cards printed of five with one missing from the log still gives a warning; backs
        // that came out apart do not.
        const bool clean = result.printed == result.total && result.unlogged == 0;
        TMsg::MsgBox(result.Summary(templateName),
                     clean ? TMsgDlgType::mtInformation : TMsgDlgType::mtWarning, QMessageBox::Ok,
                     QMessageBox::Ok);
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
    }
}
