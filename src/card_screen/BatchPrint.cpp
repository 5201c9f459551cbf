/*
 * Prints one card per user from one stored template and keeps account of what became of each.
 * TCardPrinter needs Prepare first: it then holds the design, and each LoadUser replaces the user
 * and photo that the next Paint draws. TBatchPrint::Run drives it user by user, with a job per
 * card or one job for all, and gathers counts and reasons in FResult while Log writes the rows. A
 * failed read skips one user; a cancel, a silent server or a shared job that fails ends the run
 * early.
 */
#include "card_screen/BatchPrint.h"

#include "base/Exception.h"
#include "card/CardRenderer.h"
#include "card_screen/CardOutput.h"
#include "designer/CardUser.h"
#include "server_api/BS2_API.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

TCardPrinter::TCardPrinter(TdmDDBB &ddbb) : FDDBB(ddbb), FUser(std::make_unique<TUser>()) {}

// The header only forward-declares TUser, and unique_ptr needs the whole type to delete it, so
// this destructor cannot move there.
TCardPrinter::~TCardPrinter()
{
    if (FOpened)
        FDDBB.desconnectar();
}

void TCardPrinter::Prepare(TDM_BS2API *api, const QString &bbdd, const QString &templateName)
{
    // The name comes back only at the end, once the design is read whole, so a Prepare that raised
    // leaves it empty.
    FTemplateName.clear();
    FAPI = api;
    if (!api)
        throw Exception("There is no connection to the server to read the users from. Pass the login test on "
                        "the configuration page first.");
    // Set before connecting, so the destructor disconnects even when connectar or a later step
    // raises.
    FOpened = true;
    FDDBB.connectar(bbdd);
    if (!FDDBB.CardsRead().contains(templateName))
        throw Exception("The card template \"" + Exception::Excerpt(templateName) +
                        "\" is not in the template file: it was deleted, or it was never saved. Save it "
                        "on the card screen, or choose another template there, and print again.");
    QStringList failures;
    TCardDesign design;
    try {
        design = FDDBB.CardDesignRead(templateName, failures);
    } catch (const Exception &e) {
        failures << e.Message();
    }
    if (!failures.isEmpty())
        throw Exception("The card template \"" + Exception::Excerpt(templateName) +
                        "\" cannot be read whole, so its cards are not printed: " + failures.join(" ") +
                        " Open it on the card screen and save it again.");
    // Drawn where the card screen shows them.
    for (TCardSideDesign *side : {&design.front, &design.back})
        CardLayout::BringOntoCard(side->fields, CardLayout::CardSize(side->orientation));
    FDesign = std::move(design);
    FTemplateName = templateName;
}

void TCardPrinter::LoadUser(const TBatchUser &user)
{
    // The user is replaced first, then the photo, and the codes are checked last with the new
    // values. After a raise the members may mix two users, so paint only when LoadUser has
    // returned.
    FUser = ReadCardUser(*FAPI, user.id);
    FPhoto = BoundedPicture(ReadCardPhoto(*FUser, user.photoExist));
    // The back is passed only when it will be printed, so a bad code there does not hold up a card
    // printed without it.
    const QStringList problems =
        CardCodeProblems(FDesign.front, SideCount() == 2 ? &FDesign.back : nullptr, ValueOf());
    if (!problems.isEmpty())
        throw Exception("a code on the card cannot be encoded, so it would not scan (" + problems.join("; ") +
                        "); correct the user's data or the field on the card screen");
}

// The returned function refers to the loaded user, so it must not be kept past the next LoadUser,
// which frees that user.
TPlaceholderValue TCardPrinter::ValueOf() const
{
    const TUser &user = *FUser;
    return [&user](const QString &name) { return UserPlaceholderValue(user, name); };
}

int TCardPrinter::Paint(QPainter &painter, QPagedPaintDevice &device, const TPrinterCalibration &calibration)
{
    CardOutput::PaintPages(*this, painter, device, calibration);
    return SideCount();
}

int TCardPrinter::SideCount() const
{
    return !FFrontOnly && FDesign.back.Designed() ? 2 : 1;
}

QPageLayout::Orientation TCardPrinter::SideOrientation(int side) const
{
    return Side(side).orientation == CardLayout::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

void TCardPrinter::PaintSide(int side, QPainter &painter, const QRectF &target,
                             const TPrinterCalibration &calibration)
{
    RenderSide(painter, Side(side), {ValueOf(), FPhoto}, target, calibration);
}

int TCardPrinter::AnswerTimeoutMs() const
{
    // The timeout is held in seconds: 30 gives 30000. Without a connection the answer is 0, which
    // switches off the silent-server test in TBatchPrint::LoadUser.
    return FAPI ? FAPI->TransferTimeout() * 1000 : 0;
}

QString TBatchResult::Summary(const QString &templateName) const
{
    // The template name is filled in last: arg replaces the lowest %n left in the text, so a name
    // containing "%2" put in earlier would be taken for a place marker.
    QString text = QString("%1 of %2 cards printed with the template \"%3\".")
                       .arg(printed)
                       .arg(total)
                       .arg(Exception::Excerpt(templateName));
    if (!skipped.isEmpty())
        text += QString("\n\nNot printed (%1):\n").arg(skipped.size()) + skipped.join('\n');
    if (cancelled > 0)
        text += QString("\n\nCancelled: the cards of %1 users were not printed.").arg(cancelled);
    if (notTried > 0)
        text += QString("\n\nThe server stopped answering, so the batch ended: the cards of %1 users were "
                        "not tried. Check the server, then select those users and print them again.")
                    .arg(notTried);
    if (backsApart && printed > 0)
        text +=
            "\n\nThe printer does not print both sides of a card: each back came out as a card of its own.";
    if (unlogged > 0)
        text += QString("\n\n%1 cards are missing from the card log: %2").arg(unlogged).arg(logFailure);
    return text;
}

TBatchPrint::TBatchPrint(TCardPrinter &cards, TCardLog &log, TBatchJobs jobs)
    : FCards(cards), FLog(log), FJobs(jobs)
{}

QString TBatchPrint::JobFileName(const QString &fileName, int number, int total)
{
    // A single card keeps the chosen name, and an empty name stays empty, which QPrinter takes as
    // printing to the printer, not to a file.
    if (total <= 1 || fileName.isEmpty())
        return fileName;
    const QFileInfo file(fileName);
    // Padded to the digits of the total, so the files sort in batch order: job 3 of 12 for
    // "/out/cards.pdf" becomes "/out/cards-03.pdf". The ordinal goes before the last suffix, so
    // "a.b.pdf" gives "a.b-03.pdf".
    const QString ordinal =
        QString("%1").arg(number, int(QString::number(total).size()), 10, QLatin1Char('0'));
    const QString suffix = file.suffix().isEmpty() ? QString() : "." + file.suffix();
    return QDir(file.path()).filePath(file.completeBaseName() + "-" + ordinal + suffix);
}

TBatchResult TBatchPrint::Run(const QList<TBatchUser> &users, QPrinter &printer)
{
    FResult = TBatchResult();
    FResult.total = int(users.size());
    FSilentReads = 0;
    FCalibration = CardOutput::CalibrationFor(printer);
    if (FJobs == TBatchJobs::PerUser)
        RunPerUser(users, printer);
    else
        RunOneJob(users, printer);
    return FResult;
}

bool TBatchPrint::Continue(int index, const QList<TBatchUser> &users)
{
    return !FProgress || FProgress(index + 1, int(users.size()), users[index].name);
}

void TBatchPrint::Cancel(int index, const QList<TBatchUser> &users)
{
    // The user at index was announced but not printed and counts too: a cancel at index 3 of 5
    // users gives 2.
    FResult.cancelled = int(users.size()) - index;
    for (int i = index; i < users.size(); ++i)
        Log(users[i], QString(), 0, CardLogOutcome::Cancelled, "the batch was cancelled before this card");
}

bool TBatchPrint::LoadUser(const TBatchUser &user)
{
    QElapsedTimer reading;
    reading.start();
    try {
        FCards.LoadUser(user);
    } catch (const Exception &e) {
        const qint64 waited = reading.elapsed();
        FResult.serverMs += waited;
        // Timers may end a little early, so nine tenths of the timeout count as all of it.
        const bool silent =
            FCards.AnswerTimeoutMs() > 0 && waited * 10 >= qint64(FCards.AnswerTimeoutMs()) * 9;
        // With a 30 s timeout, a failure after 27 s or more is silence (27000 * 10 >= 30000 * 9).
        // A quicker failure starts the row again at 0, as a successful read does.
        FSilentReads = silent ? FSilentReads + 1 : 0;
        Skip(user, e.Message(), QString());
        return false;
    }
    FResult.serverMs += reading.elapsed();
    FSilentReads = 0;
    return true;
}

void TBatchPrint::GiveUp(int index, const QList<TBatchUser> &users)
{
    // The callers pass the index after the failed user, who is already in skipped: if the first
    // two of 5 users time out, skipped holds 2 and notTried is 3.
    FResult.notTried = int(users.size()) - index;
    for (int i = index; i < users.size(); ++i)
        Log(users[i], QString(), 0, CardLogOutcome::Failed, "not tried: the server had stopped answering");
}

void TBatchPrint::RunPerUser(const QList<TBatchUser> &users, QPrinter &printer)
{
    // Each job's file name is derived from this original; deriving it from the job before would
    // pile up ordinals. It is put back after the loop.
    const QString fileName = printer.outputFileName();
    for (int i = 0; i < users.size(); ++i) {
        if (!Continue(i, users)) {
            Cancel(i, users);
            break;
        }
        const TBatchUser &user = users[i];
        if (!LoadUser(user)) {
            if (ServerStoppedAnswering()) {
                GiveUp(i + 1, users);
                break;
            }
            continue;
        }
        printer.setOutputFileName(JobFileName(fileName, i + 1, int(users.size())));
        const QString where = CardOutput::Destination(printer);
        try {
            // Declared before the job, so the painter outlives it: locals are destroyed in reverse
            // order, also when something raises.
            QPainter painter;
            PrepareJob(printer);
            TPrintJob job(printer, painter);
            const int sides = FCards.Paint(painter, job.Device(), FCalibration);
            // End can still raise, so the card counts as printed only after it; until then a
            // failure goes to Skip.
            job.End();
            ++FResult.printed;
            Log(user, where, sides, CardLogOutcome::Printed, QString());
        } catch (const Exception &e) {
            Skip(user, e.Message(), where);
        }
    }
    printer.setOutputFileName(fileName);
}

void TBatchPrint::RunOneJob(const QList<TBatchUser> &users, QPrinter &printer)
{
    const QString where = CardOutput::Destination(printer);
    QPainter painter;
    // Begun with the first user who could be read, so a batch in which nobody can be read starts
    // no job.
    std::unique_ptr<TPrintJob> job;
    // FCards holds only the latest user, so the drawn cards are remembered by index until the
    // job's outcome is known.
    QList<std::pair<int, int>> drawn; // user index, sides
    // At most one of these three is set, since each ends the loop. Cancelled and failed start at
    // the current user, who has no record yet; given up starts one later, because LoadUser has
    // recorded the current one.
    int cancelledFrom = -1;
    int failedFrom = -1;
    int givenUpFrom = -1;
    QString failure;
    for (int i = 0; i < users.size(); ++i) {
        if (!Continue(i, users)) {
            cancelledFrom = i;
            break;
        }
        if (!LoadUser(users[i])) {
            if (ServerStoppedAnswering()) {
                givenUpFrom = i + 1;
                break;
            }
            continue;
        }
        try {
            if (!job) {
                PrepareJob(printer);
                job = std::make_unique<TPrintJob>(printer, painter);
            } else {
                // Each card starts in its front's orientation, whatever the card before ended in.
                job->NewPage(FCards.FrontOrientation());
            }
        } catch (const Exception &e) {
            // Without a job nobody else gets a card either.
            failedFrom = i;
            failure = e.Message();
            break;
        }
        drawn.append({i, FCards.Paint(painter, job->Device(), FCalibration)});
    }
    // The job's cards are logged once the printer took (or refused) the job, or the file was
    // written whole (or not); the users it never reached follow.
    QString notTaken;
    // The job is ended after a cancel or a silent server too, so the cards drawn up to then are
    // still handed over.
    try {
        if (job)
            job->End();
    } catch (const Exception &e) {
        notTaken = e.Message();
    }
    for (const auto &[index, sides] : drawn) {
        if (!notTaken.isEmpty()) {
            Skip(users[index], notTaken, where);
            continue;
        }
        ++FResult.printed;
        Log(users[index], where, sides, CardLogOutcome::Printed, QString());
    }
    for (int rest = failedFrom; failedFrom >= 0 && rest < users.size(); ++rest)
        Skip(users[rest], failure, where);
    if (cancelledFrom >= 0)
        Cancel(cancelledFrom, users);
    if (givenUpFrom >= 0)
        GiveUp(givenUpFrom, users);
}

void TBatchPrint::PrepareJob(QPrinter &printer)
{
    const QPrinter::DuplexMode duplex =
        CardOutput::PrepareJob(printer, "Pictora cards", FCards.SideCount(), FCards.FrontOrientation());
    FResult.backsApart = FCards.SideCount() > 1 && duplex == QPrinter::DuplexNone;
}

void TBatchPrint::Skip(const TBatchUser &user, const QString &reason, const QString &printerName)
{
    FResult.skipped << Exception::Excerpt(user.name) + " (" + Exception::Excerpt(user.id) + "): " + reason;
    Log(user, printerName, 0, CardLogOutcome::Failed, reason);
}

void TBatchPrint::Log(const TBatchUser &user, const QString &printerName, int sides, const QString &outcome,
                      const QString &reason)
{
    TCardLogEntry entry;
    // The time is that of the row, not of the drawing: with one job for all, printed cards get
    // theirs after the job has ended.
    entry.time = QDateTime::currentDateTimeUtc();
    entry.user_id = user.id;
    entry.user_name = user.name;
    entry.template_name = FCards.TemplateName();
    entry.printer = printerName;
    entry.sides = sides;
    entry.outcome = outcome;
    entry.reason = reason;
    try {
        FLog.Add(entry);
    } catch (const Exception &e) {
        // A failing log does not stop the printing: the lost rows are counted, and only the first
        // reason is kept for the summary.
        if (FResult.logFailure.isEmpty())
            FResult.logFailure = e.Message();
        ++FResult.unlogged;
    }
}
