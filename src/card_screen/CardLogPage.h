#pragma once

#include "card_screen/BatchPrintDialog.h"
#include "template_store/CardLog.h"

#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QIODevice;
class QLabel;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;
class TCardLogModel;

// The card log page: the log newest first, filtered by user and date, exported to CSV, a logged
// card printed again for its user with the template of that row, and a written card registered on
// the server again. The filter runs in SQL and
// the rows are read a page at a time as the table scrolls, so a long log opens and filters at once.
class TFCardLog : public QWidget
{
public:
    using TPrintingSource = std::function<TCardPrinting()>;
    // The user of an id as the user list has it; none when the list does not hold it.
    using TUserLookup = std::function<std::optional<TBatchUser>(const QString &id)>;

    enum TColumn
    {
        ColTime,
        ColUserId,
        ColUserName,
        ColTemplate,
        ColPrinter,
        ColSides,
        ColCardNumber,
        ColCardHolds,
        ColServerState,
        ColOutcome,
        ColReason,
        ColumnCount
    };

    static constexpr int PageRows = 200;

    TFCardLog(TCardLog &log, TPrintingSource printing, TUserLookup lookup, QWidget *parent = nullptr);

    // Reads the first page of the log again through the filter.
    void Refresh();
    void btnLogExportClick();
    void btnLogReprintClick();
    // Registers the written card of the chosen row on the server again, and logs the outcome in a
    // new row.
    void btnLogRegisterClick();

    // The rows read so far.
    const QList<TCardLogEntry> &Shown() const { return FShown; }

private:
    TCardLogFilter Filter() const;
    // How many of this desk's rows wait for the database server, and why.
    void ShowWaiting();
    // The row chosen in the table; none, after asking the operator to choose `what`, without one.
    std::optional<TCardLogEntry> ChosenRow(const QString &what) const;
    // Starts the rows again from the first page of the filter's rows.
    void ApplyFilter();
    void FetchPage();
    // Every row of the filter, streamed with a progress window; false when the operator cancelled.
    bool WriteCsv(QIODevice &out);

    TCardLog &FLog;
    TPrintingSource FPrinting;
    TUserLookup FLookup;
    QList<TCardLogEntry> FShown;
    TCardLogFilter FShownFilter;
    bool FMore = false;
    TCardLogModel *FModel;
    QLineEdit *eLogFilter;
    QCheckBox *cbLogDates;
    QDateEdit *deLogFrom;
    QDateEdit *deLogTo;
    QTableView *tblCardLog;
    QPushButton *btnLogExport;
    QPushButton *btnLogReprint;
    QLabel *L_log_waiting;
    QPushButton *btnLogRegister;
};
