/*
 * Shows the card log as a filtered table read one page at a time, and lets its rows be exported,
 * printed again or registered on the server. A change of filter empties the list and notes the
 * log's last row; FetchPage then appends pages, at first directly and later when the view scrolls
 * to the end. The table model holds no rows of its own: it reads the page's list by reference, so
 * each change of that list is wrapped in the model's begin and end calls. FMore tells the model
 * whether another page may be asked for. Reprinting and registering work on a copy of the chosen
 * row and then read the log again.
 */
#include "card_screen/CardLogPage.h"

#include "base/Exception.h"
#include "base/Platform.h"
#include "canvas/BusyCursor.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"
#include "card_screen/WholeFile.h"
#include "encoder/CardRegistration.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QDateEdit *DateEdit(QWidget *parent, const char *name)
{
    // The log's days are UTC days.
    auto *edit = new QDateEdit(QDateTime::currentDateTimeUtc().date(), parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat("yyyy-MM-dd");
    // Matches the date box, which starts unticked; its toggled signal comes only on a change, so
    // the first state has to be set here.
    edit->setEnabled(false);
    return edit;
}

// Gives the text of one column of a row, and an empty text for a column it does not know. The
// column titles in headerData must stand in the order of the same column numbers.
QString Cell(const TCardLogEntry &entry, int column)
{
    switch (column) {
    case TFCardLog::ColTime:
        return entry.time.toString(Qt::ISODate);
    case TFCardLog::ColUserId:
        return entry.user_id;
    case TFCardLog::ColUserName:
        return entry.user_name;
    case TFCardLog::ColTemplate:
        return entry.template_name;
    case TFCardLog::ColPrinter:
        return entry.printer;
    case TFCardLog::ColSides:
        return QString::number(entry.sides);
    case TFCardLog::ColCardNumber:
        return entry.card_number;
    case TFCardLog::ColOutcome:
        return entry.outcome;
    case TFCardLog::ColReason:
        return entry.reason;
    case TFCardLog::ColCardHolds:
        return entry.card_holds;
    case TFCardLog::ColServerState:
        return entry.server_state;
    }
    return QString();
}

} // namespace

// The rows shown, read from the page's list as the view paints them: a large log costs no widget
// per cell. The view asks for the next page of the log as it scrolls to the end of the rows read.
class TCardLogModel : public QAbstractTableModel
{
public:
    // The list is kept by reference and must outlive the model. The two functions let the model
    // ask whether there is more and start a read without knowing the page.
    TCardLogModel(const QList<TCardLogEntry> &rows, std::function<bool()> more, std::function<void()> fetch,
                  QObject *parent)
        : QAbstractTableModel(parent), FRows(rows), FMore(std::move(more)), FFetch(std::move(fetch))
    {}

    // Around every change of the list.
    void BeginChange() { beginResetModel(); }
    void EndChange() { endResetModel(); }
    // Qt wants the first and last new row, both inclusive: 50 rows added to 200 are announced as
    // 200 to 249. Call it before the list grows, since the first number is the present size, and
    // never with a count of 0, which would put the last row before the first.
    void BeginAppend(int count) { beginInsertRows({}, int(FRows.size()), int(FRows.size()) + count - 1); }
    void EndAppend() { endInsertRows(); }

    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && FMore(); }
    // Called by views and checkers whenever they like, even while the rows are being reset.
    void fetchMore(const QModelIndex &parent) override
    {
        // The state is asked again here rather than relying on the caller: FMore is false while
        // the page resets or appends rows, so a call in that time does nothing.
        if (canFetchMore(parent))
            FFetch();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A valid parent is a cell, and cells in a flat table have no children.
        return parent.isValid() ? 0 : int(FRows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : TFCardLog::ColumnCount;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return Cell(FRows[index.row()], index.column());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Looked up by section number, so a new or moved column needs its title at the same
        // position as its column number.
        static const QStringList titles{"Time (UTC)", "User id", "User name",   "Template",
                                        "Printer",    "Sides",   "Card number", "Card holds",
                                        "Server",     "Outcome", "Reason"};
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
            section >= titles.size())
            return QAbstractTableModel::headerData(section, orientation, role);
        return titles[section];
    }

private:
    // Not a copy: the views would see a change at once, so the list may change only between a
    // begin and an end call.
    const QList<TCardLogEntry> &FRows;
    std::function<bool()> FMore;
    std::function<void()> FFetch;
};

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
    btnLogRegister = new QPushButton("Register", this);
    btnLogRegister->setObjectName("btnLogRegister");
    bar->addWidget(eLogFilter);
    bar->addWidget(cbLogDates);
    bar->addWidget(deLogFrom);
    bar->addWidget(PlainLabel("to", this));
    bar->addWidget(deLogTo);
    bar->addStretch(1);
    bar->addWidget(btnLogExport);
    bar->addWidget(btnLogReprint);
    bar->addWidget(btnLogRegister);
    layout->addLayout(bar);

    // The model gets functions that read FMore at the moment of asking, so it needs no notice when
    // the flag changes.
    FModel = new TCardLogModel(
        FShown, [this] { return FMore; }, [this] { FetchPage(); }, this);
    tblCardLog = new QTableView(this);
    tblCardLog->setObjectName("tblCardLog");
    tblCardLog->setModel(FModel);
    tblCardLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time, because reprinting and registering act on the table's current row.
    tblCardLog->setSelectionMode(QAbstractItemView::SingleSelection);
    tblCardLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblCardLog->verticalHeader()->hide();
    tblCardLog->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(tblCardLog, 1);
    L_log_waiting = PlainLabel(QString(), this);
    L_log_waiting->setObjectName("L_log_waiting");
    L_log_waiting->setWordWrap(true);
    L_log_waiting->setStyleSheet("color: red;");
    L_log_waiting->hide();
    layout->addWidget(L_log_waiting);

    // Each typed character reads the first page anew; paging keeps that read short even for a long
    // log.
    connect(eLogFilter, &QLineEdit::textChanged, this, &TFCardLog::ApplyFilter);
    // The dates count only while the box is ticked, so ticking or unticking it changes the filter
    // and the rows are read again.
    connect(cbLogDates, &QCheckBox::toggled, this, [this](bool on) {
        deLogFrom->setEnabled(on);
        deLogTo->setEnabled(on);
        ApplyFilter();
    });
    connect(deLogFrom, &QDateEdit::dateChanged, this, &TFCardLog::ApplyFilter);
    connect(deLogTo, &QDateEdit::dateChanged, this, &TFCardLog::ApplyFilter);
    connect(btnLogExport, &QPushButton::clicked, this, &TFCardLog::btnLogExportClick);
    connect(btnLogReprint, &QPushButton::clicked, this, &TFCardLog::btnLogReprintClick);
    connect(btnLogRegister, &QPushButton::clicked, this, &TFCardLog::btnLogRegisterClick);
}

TCardLogFilter TFCardLog::Filter() const
{
    TCardLogFilter filter;
    filter.user = eLogFilter->text();
    // With the box unticked, from and to keep the values a new TCardLogFilter has.
    if (cbLogDates->isChecked()) {
        filter.from = deLogFrom->date();
        filter.to = deLogTo->date();
    }
    return filter;
}

void TFCardLog::Refresh()
{
    ShowWaiting();
    ApplyFilter();
    // The widths follow the first rows (the header samples them), not every row of a long log.
    tblCardLog->resizeColumnsToContents();
}

void TFCardLog::ShowWaiting()
{
    // Stays 0 when the count cannot be read, which hides the red line instead of showing a wrong
    // number.
    int waiting = 0;
    try {
        waiting = FLog.Waiting();
    } catch (const Exception &) {
        // A file that cannot be read says so when its rows are read.
    }
    L_log_waiting->setVisible(waiting > 0);
    if (waiting > 0)
        L_log_waiting->setText(QString::number(waiting) +
                               " card log rows of this desk wait for the database server and are not shown "
                               "yet; they are sent when it is back." +
                               (FLog.ServerProblem().isEmpty() ? QString() : " " + FLog.ServerProblem()));
}

void TFCardLog::ApplyFilter()
{
    // The order matters here: the reset is announced, the list emptied and FMore cleared before
    // the views are told the reset is over. They may ask for more rows as soon as they hear that,
    // and must be refused until FetchPage has run.
    FModel->BeginChange();
    FShown.clear();
    // Nothing to fetch while the rows are reset: the first page is read below.
    FMore = false;
    // The filter is kept, not read from the fields for each page, so later pages and the export
    // follow the listing on screen. The last row noted below keeps cards logged in the meantime
    // out of that listing.
    FShownFilter = Filter();
    try {
        FShownFilter.upToRow = FLog.LastRow();
    } catch (const Exception &) {
        // Read without a snapshot; the page read says what failed.
    }
    FModel->EndChange();
    // Only after EndChange, since a row insert must not be announced inside a model reset.
    FetchPage();
}

void TFCardLog::FetchPage()
{
    // Until the page is in the rows there is nothing more to fetch: a fetch from a view told of
    // the insert would read this page again.
    FMore = false;
    QList<TCardLogEntry> page;
    try {
        // The first read of a long log kept by an earlier version indexes it (a third of a second
        // at 200,000 cards).
        const TBusyCursor busy;
        // The number of rows already held is the offset of the next page: with 200 rows shown,
        // reading goes on after the first 200.
        page = FLog.Read(FShownFilter, int(FShown.size()), PageRows);
    } catch (const Exception &e) {
        // FMore is still false at this point, so scrolling does not repeat the failing read and
        // its message; a new filter or Refresh tries again.
        TMsg::ShowError(e.Message());
        return;
    }
    // An empty page is not announced, because the model's range of new rows cannot be empty.
    if (!page.isEmpty()) {
        FModel->BeginAppend(int(page.size()));
        FShown += page;
        FModel->EndAppend();
    }
    // A full page means there may be more. With pages of 100, a log of 230 rows ends at the page
    // of 30, while one of 200 needs a third, empty read to find its end.
    FMore = page.size() == PageRows;
}

void TFCardLog::btnLogExportClick()
{
    const std::optional<QString> file = TDialogs::SaveFileName(
        this, "Export the card log", TDialogs::DocumentsFolder(), "card-log.csv", "CSV (*.csv)");
    if (!file)
        return;
    try {
        TWholeFile out(*file);
        out.Open();
        // A cancelled export returns false and a failed one throws; both leave the new file
        // uncommitted.
        if (WriteCsv(out))
            out.Commit();
    } catch (const Exception &e) {
        TMsg::ShowError(
            "The card log could not be exported to \"" + *file + "\": " + e.Message() +
            ". Any file there before is kept as it was. Choose a folder you can write to, or free "
            "some space, and export again.");
    }
}

bool TFCardLog::WriteCsv(QIODevice &out)
{
    // The rows shown; the progress window shows only after a moment.
    const TCardLogFilter filter = FShownFilter;
    const TBusyCursor busy;
    // The total is counted from the log, not taken from FShown, which holds only the pages
    // scrolled to so far.
    QProgressDialog progress("Exporting the card log...", "Cancel", 0, FLog.Count(filter), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // A write that falls short fails the commit.
    out.write(TCardLog::CsvHeader());
    int rows = 0;
    // Reads from the start of the log, so rows the table has not fetched yet are written too.
    // Returning false ends the reading. A modal progress dialog handles events inside setValue, so
    // a press of Cancel is noticed at the next multiple of 500 rows.
    FLog.Each(filter, 0, -1, [&](const TCardLogEntry &entry) {
        out.write(TCardLog::CsvRow(entry));
        // Every row would cost more in repainting than in writing.
        if (++rows % 500 == 0)
            progress.setValue(rows);
        return !progress.wasCanceled();
    });
    return !progress.wasCanceled();
}

std::optional<TCardLogEntry> TFCardLog::ChosenRow(const QString &what) const
{
    // Without a current cell the row is -1, and the user is asked to choose one. The caller gets a
    // copy of the entry, which stays valid when Refresh empties FShown.
    const int row = tblCardLog->currentIndex().row();
    if (row >= 0 && row < FShown.size())
        return FShown[row];
    TMsg::MsgBox("Choose " + what + " in the log first.", TMsgDlgType::mtInformation, QMessageBox::Ok,
                 QMessageBox::Ok);
    return std::nullopt;
}

void TFCardLog::btnLogReprintClick()
{
    const std::optional<TCardLogEntry> chosen = ChosenRow(QStringLiteral("the card to print again"));
    if (!chosen)
        return;
    const TCardLogEntry &entry = *chosen;
    // Rows without a template record a written card number or a registration, neither of which has
    // a design to print.
    if (entry.template_name.isEmpty()) {
        TMsg::MsgBox("This row records no printed card (it records a card number written to a card), so "
                     "there is no card to print again.",
                     TMsgDlgType::mtInformation, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // The log row supplies only the user's id and the template name; the card is printed with the
    // user as the lookup returns them now, not as they were when the row was logged.
    const std::optional<TBatchUser> user = FLookup(entry.user_id);
    if (!user) {
        TMsg::MsgBox("User \"" + Exception::Excerpt(entry.user_id) +
                         "\" is not in the user list, so the card cannot be printed again. Open the user "
                         "list again; the user may have been removed from the server.",
                     TMsgDlgType::mtWarning, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    PrintUserCards(this, FPrinting(), entry.template_name, {*user});
    // Runs whatever came of the printing, so that rows logged by it appear.
    Refresh();
}

void TFCardLog::btnLogRegisterClick()
{
    const std::optional<TCardLogEntry> chosen = ChosenRow(QStringLiteral("the written card to register"));
    if (!chosen)
        return;
    const TCardLogEntry &entry = *chosen;
    QString refusal;
    // The checks on the row itself come before the one for a connection, so nobody is sent to
    // repair the connection for a row that could not be registered anyway. A row left by an
    // earlier registration attempt has a card number and no template, so it can be chosen to try
    // again unless its server state says the card is already registered.
    if (!entry.template_name.isEmpty() || entry.card_number.isEmpty())
        refusal = "This row records a printed card, not a card number written to a card, so there is nothing "
                  "to register.";
    else if (entry.outcome == CardLogOutcome::Failed)
        refusal = "The card was not written (" + entry.reason +
                  "), so there is nothing to register. Write the card again in the assign-card dialog.";
    else if (entry.server_state == CardServerState::Registered ||
             entry.server_state == CardServerState::AlreadyOwn)
        refusal = "Card " + entry.card_number + " is already this user's card on the server; nothing to do.";
    // A null api means there is no server connection; it must be ruled out before the api is
    // dereferenced below.
    TDM_BS2API *api = FPrinting().api;
    if (refusal.isEmpty() && !api)
        refusal = "There is no connection to the server. Pass the login test on the configuration page, then "
                  "press Register again.";
    if (!refusal.isEmpty()) {
        TMsg::MsgBox(refusal, TMsgDlgType::mtInformation, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // Declared outside the block so that the busy cursor's scope ends before any message box
    // opens.
    TCardRegistrationResult result;
    {
        const TBusyCursor busy;
        result = TCardRegistration(*api, TCardRegistrationSettings::Read())
                     .Register(entry.user_id, entry.card_number);
    }
    // The log only grows: the attempt is a row of its own.
    TCardLogEntry attempt;
    // The template name stays empty, which marks this row as no printed card: Reprint refuses it
    // and Register accepts it.
    attempt.time = QDateTime::currentDateTimeUtc();
    attempt.user_id = entry.user_id;
    attempt.user_name = entry.user_name;
    attempt.card_number = entry.card_number;
    attempt.outcome = CardLogOutcome::Registration;
    attempt.reason = result.sentence;
    attempt.card_holds = entry.card_holds;
    attempt.server_state = result.state;
    try {
        FLog.Add(attempt);
    } catch (const Exception &e) {
        // The server has already been asked by now, so its answer is shown together with the
        // logging error; otherwise the user would not learn how the registration went.
        TMsg::ShowError(result.sentence + "\n\n" + e.Message());
        return;
    }
    // Reading the log again first puts the new row in the table, if it matches the filter, before
    // the message is shown.
    Refresh();
    TMsg::MsgBox(result.sentence, result.Done() ? TMsgDlgType::mtInformation : TMsgDlgType::mtWarning,
                 QMessageBox::Ok, QMessageBox::Ok);
}
