#include "card_screen/CardLogPage.h"

#include "base/Dialogs.h"
#include "base/Exception.h"
#include "base/Msg.h"
#include "base/Platform.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QDateEdit *DateEdit(QWidget *parent, const char *name)
{
    // The log's days are UTC days.
    auto *edit = new QDateEdit(QDateTime::currentDateTimeUtc().date(), parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat("yyyy-MM-dd");
    edit->setEnabled(false);
    return edit;
}

QStringList Cells(const TCardLogEntry &entry)
{
    return {entry.time.toString(Qt::ISODate),
            entry.user_id,
            entry.user_name,
            entry.template_name,
            entry.printer,
            QString::number(entry.sides),
            entry.card_number,
            entry.outcome,
            entry.reason};
}

} // namespace

TFCardLog::TFCardLog(TCardLog &log, TPrintingSource printing, TUserLookup lookup, QWidget *parent)
    : QWidget(parent), FLog(log), FPrinting(std::move(printing)), FLookup(std::move(lookup))
{
    setObjectName("FCardLog");
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    eLogFilter = new QLineEdit(this);
    eLogFilter->setObjectName("eLogFilter");
    eLogFilter->setPlaceholderText("filter by 'user id' or 'user name'");
    eLogFilter->setClearButtonEnabled(true);
    eLogFilter->setFixedWidth(260);
    cbLogDates = new QCheckBox("From", this);
    cbLogDates->setObjectName("cbLogDates");
    deLogFrom = DateEdit(this, "deLogFrom");
    deLogTo = DateEdit(this, "deLogTo");
    btnLogExport = new QPushButton("Export CSV", this);
    btnLogExport->setObjectName("btnLogExport");
    btnLogReprint = new QPushButton("Reprint", this);
    btnLogReprint->setObjectName("btnLogReprint");
    bar->addWidget(eLogFilter);
    bar->addWidget(cbLogDates);
    bar->addWidget(deLogFrom);
    bar->addWidget(new QLabel("to", this));
    bar->addWidget(deLogTo);
    bar->addStretch(1);
    bar->addWidget(btnLogExport);
    bar->addWidget(btnLogReprint);
    layout->addLayout(bar);

    tblCardLog = new QTableWidget(0, ColumnCount, this);
    tblCardLog->setObjectName("tblCardLog");
    tblCardLog->setHorizontalHeaderLabels({"Time (UTC)", "User id", "User name", "Template", "Printer",
                                           "Sides", "Card number", "Outcome", "Reason"});
    tblCardLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblCardLog->setSelectionMode(QAbstractItemView::SingleSelection);
    tblCardLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblCardLog->verticalHeader()->hide();
    tblCardLog->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(tblCardLog, 1);

    connect(eLogFilter, &QLineEdit::textChanged, this, &TFCardLog::Refresh);
    connect(cbLogDates, &QCheckBox::toggled, this, [this](bool on) {
        deLogFrom->setEnabled(on);
        deLogTo->setEnabled(on);
        Refresh();
    });
    connect(deLogFrom, &QDateEdit::dateChanged, this, &TFCardLog::Refresh);
    connect(deLogTo, &QDateEdit::dateChanged, this, &TFCardLog::Refresh);
    connect(btnLogExport, &QPushButton::clicked, this, &TFCardLog::btnLogExportClick);
    connect(btnLogReprint, &QPushButton::clicked, this, &TFCardLog::btnLogReprintClick);
}

TCardLogFilter TFCardLog::Filter() const
{
    TCardLogFilter filter;
    filter.user = eLogFilter->text();
    if (cbLogDates->isChecked()) {
        filter.from = deLogFrom->date();
        filter.to = deLogTo->date();
    }
    return filter;
}

void TFCardLog::Refresh()
{
    tblCardLog->setRowCount(0);
    try {
        FShown = FLog.Read(Filter());
    } catch (const Exception &e) {
        FShown.clear();
        TMsg::ShowError(e.Message());
        return;
    }
    tblCardLog->setRowCount(int(FShown.size()));
    for (int row = 0; row < FShown.size(); ++row) {
        const QStringList cells = Cells(FShown[row]);
        for (int column = 0; column < ColumnCount; ++column)
            tblCardLog->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    tblCardLog->resizeColumnsToContents();
}

void TFCardLog::btnLogExportClick()
{
    const std::optional<QString> file = TDialogs::SaveFileName(
        this, "Export the card log", TDialogs::DocumentsFolder(), "card-log.csv", "CSV (*.csv)");
    if (!file)
        return;
    QSaveFile out(*file);
    if (!out.open(QIODevice::WriteOnly) || out.write(TCardLog::Csv(FShown)) < 0 || !out.commit())
        TMsg::ShowError("The card log could not be exported to \"" + *file + "\": " + out.errorString() +
                        ". Choose a file in a folder you can write to.");
}

void TFCardLog::btnLogReprintClick()
{
    const int row = tblCardLog->currentRow();
    if (row < 0 || row >= FShown.size()) {
        TMsg::MsgBox("Choose the card to print again in the log first.", TMsgDlgType::mtInformation,
                     QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    const TCardLogEntry entry = FShown[row];
    if (entry.template_name.isEmpty()) {
        TMsg::MsgBox("This row records no printed card (it records a card number written to a card), so "
                     "there is no card to print again.",
                     TMsgDlgType::mtInformation, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    const std::optional<TBatchUser> user = FLookup(entry.user_id);
    if (!user) {
        TMsg::MsgBox("User \"" + Exception::Excerpt(entry.user_id) +
                         "\" is not in the user list, so the card cannot be printed again. Open the user "
                         "list again; the user may have been removed from the server.",
                     TMsgDlgType::mtWarning, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    PrintUserCards(this, FPrinting(), entry.template_name, {*user});
    Refresh();
}
