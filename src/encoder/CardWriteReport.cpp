/*
 * Turns the report of one card write into a card log row, with the outcome taken from the
 * read-back rather than the reader's acknowledgement.
 */
#include "encoder/CardWriteReport.h"

TCardLogEntry CardWrittenEntry(const QString &userId, const QString &userName, const TCardWriteReport &report)
{
    TCardLogEntry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.user_id = userId;
    entry.user_name = userName;
    entry.card_number = QString::number(report.write.number);
    entry.outcome = report.write.Verified() ? CardLogOutcome::Written : CardLogOutcome::Failed;
    entry.reason = report.write.Failure();
    if (report.write.holds)
        entry.card_holds = QString::number(*report.write.holds);
    if (report.registration) {
        entry.server_state = report.registration->state;
        // A registration that did not succeed replaces the write's own reason, which is empty for
        // a verified write.
        if (!report.registration->Done())
            entry.reason = report.registration->sentence;
    }
    return entry;
}
