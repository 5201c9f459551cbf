#pragma once

#include "card_screen/BatchPrintDialog.h"
#include "template_store/CardLog.h"

#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;
class TCardLogModel;

// The card log page: the log newest first, filtered by user and date, exported to CSV, and a
// logged card printed again for its user with the template of that row.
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
        ColOutcome,
        ColReason,
        ColumnCount
    };

    TFCardLog(TCardLog &log, TPrintingSource printing, TUserLookup lookup, QWidget *parent = nullptr);

    // Reads the log again and shows it through the filter.
    void Refresh();
    void btnLogExportClick();
    void btnLogReprintClick();

    const QList<TCardLogEntry> &Shown() const { return FShown; }

private:
    TCardLogFilter Filter() const;
    // Shows the rows read that pass the filter; the log is not read again for a change of filter.
    void ApplyFilter();

    TCardLog &FLog;
    TPrintingSource FPrinting;
    TUserLookup FLookup;
    QList<TCardLogEntry> FRead;
    QList<TCardLogEntry> FShown;
    TCardLogModel *FModel;
    QLineEdit *eLogFilter;
    QCheckBox *cbLogDates;
    QDateEdit *deLogFrom;
    QDateEdit *deLogTo;
    QTableView *tblCardLog;
    QPushButton *btnLogExport;
    QPushButton *btnLogReprint;
};
