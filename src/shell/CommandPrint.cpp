/*
 * Prints user cards into a PDF without a window and reports through the FSay callback. Run settles
 * everything that can fail early, in a fixed order: stored settings, template, PDF target, login,
 * user list. An Exception from one of these steps ends the run as NotStarted before the printer is
 * set up. The steps hand data on through fields: ReadSettings fills what CheckTemplate and LogIn
 * use, and LogIn must come before Users can ask for the list. Once the batch runs, its outcome
 * comes back as counts in a TBatchResult, which decide the status.
 */
#include "shell/CommandPrint.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/Platform.h"
#include "base/SettingNames.h"
#include "card_screen/CardOutput.h"
#include "card_screen/WholeFile.h"
#include "config/ServerConnection.h"
#include "server_api/BS2_API.h"
#include "shell/UserFilter.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"
#include "template_store/ServerStore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPrinter>

namespace {

const int AllUsersGroup = 1;

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Two names A and B come out as "A", "B". An empty list gives an empty string.
QString Quoted(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << "\"" + Exception::Excerpt(name) + "\"";
    return quoted.join(", ");
}

} // namespace

TCommandPrint::TCommandPrint(TdmDDBB &ddbb, TCardLog &log, TDM_BS2API &server, TSay say)
    : FDDBB(ddbb), FLog(log), FServer(server), FSay(std::move(say))
{}

TCommandPrint::TStatus TCommandPrint::Run(const TPrintOptions &options)
{
    TCardPrinter cards(FDDBB);
    QList<TBatchUser> users;
    try {
        // Comes first, because the database path, connection and timeouts the next steps use are
        // only filled here.
        ReadSettings();
        // Template and PDF are checked before the login, so a mistyped name is told without first
        // logging in.
        CheckTemplate(options.templateName);
        CheckPdf(options.pdf);
        LogIn();
        users = Users(options);
        cards.SetFrontOnly(options.frontOnly);
        cards.Prepare(&FServer, FDatabasePath, options.templateName);
    } catch (const Exception &e) {
        FSay("Error: " + e.Message());
        return NotStarted;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Made absolute in the same way as in CheckPdf, so the path tested there is the path printed
    // to.
    printer.setOutputFileName(QFileInfo(options.pdf).absoluteFilePath());
    // Each side on a page of the card's own size, as a card printer takes it.
    printer.setPageSize(CardOutput::CardPageSize());
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    TBatchPrint batch(cards, FLog, options.onePerCard ? TBatchJobs::PerUser : TBatchJobs::OneForAll);
    batch.SetProgress([this](int number, int total, const QString &name) {
        FSay(QString("User %1 of %2: %3").arg(number).arg(total).arg(Exception::Excerpt(name)));
        return true;
    });
    const TBatchResult result = batch.Run(users, printer);
    FSay(result.Summary(options.templateName));
    TellWaitingRows();
    // With 9 of 10 cards printed the status is SomeSkipped; with 0 of 10 it is SomeSkipped too,
    // since NotStarted is kept for failures before the batch.
    return result.printed == result.total ? AllPrinted : SomeSkipped;
}

void TCommandPrint::ReadSettings()
{
    QString whyNot;
    const std::unique_ptr<TAPIRegistry> reg = TAPIRegistry::TryOpen(SettingsFolder, false, whyNot);
    if (!reg)
        throw Exception("No connection settings are stored yet. Start Pictora, pass the login test on the "
                        "configuration page, then print again. (" +
                        whyNot.simplified() + ")");
    // reg is released when this method returns, so everything the later steps need is stored in
    // fields here.
    FConnection = TConnectionSettings::Load(*reg);
    FPinned = TPinnedCertificate::FromText(reg->ReadString(Setting::ApiTrustedCertificate.Name));
    FTransferTimeout = TransferTimeoutSetting(*reg);
    FRequestTimeLimit = RequestTimeLimitSetting(*reg);
    FDatabaseServer = ServerConnection::Load(*reg);
    FDatabasePath = reg->ReadString(Setting::DatabasePath.Name);
    // An empty stored path falls back to the same default that the configuration page offers.
    if (FDatabasePath.isEmpty())
        FDatabasePath = DefaultDatabasePath();
}

void TCommandPrint::CheckTemplate(const QString &templateName)
{
    // A missing file would be created empty; the operator surely meant another one.
    if (!QFileInfo(FDatabasePath).isFile())
        throw Exception("The template file \"" + Native(FDatabasePath) +
                        "\" does not exist. Choose the right one with the DD.BB. PATH+NAME button on the "
                        "configuration page.");
    FDDBB.connectar(FDatabasePath);
    UseDatabaseServer();
    // UseDatabaseServer can change where the templates come from, so the names are read only after
    // it. ServerTemplates then tells which source an error message has to name.
    const QStringList templates = FDDBB.CardsRead();
    const QString where = FDDBB.ServerTemplates() ? "The database server " + FDatabaseServer.Where()
                                                  : "The template file \"" + Native(FDatabasePath) + "\"";
    // The name must match a stored one exactly, upper and lower case included.
    if (!templates.contains(templateName))
        throw Exception(where + " has no card template \"" + Exception::Excerpt(templateName) +
                        "\". Its templates are: " + Quoted(templates) + ".");
}

void TCommandPrint::UseDatabaseServer()
{
    if (!FDatabaseServer.Enabled())
        return;
    // UseServer takes ownership of the store and returns its trouble as text, empty on success. A
    // problem reported this way only leads to a warning, and the run goes on.
    const QString problem = FDDBB.UseServer(std::make_unique<TServerStore>(FDatabaseServer));
    if (problem.isEmpty())
        FSay("Card log and templates on the database server " + FDatabaseServer.Where() + " as desk \"" +
             FDatabaseServer.Desk + "\".");
    else
        FSay("Warning: " + problem + " " + TServerStore::WhileAway);
}

// Runs after the batch, so rows just logged are part of the sending and the count. Nothing here
// alters the status Run returns: an Exception ends as a warning line at most.
void TCommandPrint::TellWaitingRows()
{
    if (!FDDBB.Server())
        return;
    try {
        FLog.SendWaiting();
    } catch (const Exception &) {
        // The rows keep waiting; how many is told below.
    }
    try {
        if (const int waiting = FLog.Waiting(); waiting > 0)
            FSay(QString("%1 card log rows wait in this computer's file for the database server (%2). "
                         "Pictora sends them when it next reaches the server.")
                     .arg(waiting)
                     .arg(FLog.ServerProblem()));
    } catch (const Exception &e) {
        FSay("Warning: " + e.Message());
    }
}

void TCommandPrint::CheckPdf(const QString &pdf)
{
    // The job writes the file the same way, so a file that can be begun here can be written then.
    TWholeFile probe(QFileInfo(pdf).absoluteFilePath());
    try {
        probe.Open();
    } catch (const Exception &e) {
        throw Exception("The PDF file \"" + Native(pdf) + "\" cannot be written: " + e.Message() +
                        " Name a file in a folder you may write to.");
    }
    // The probe only tests the target, so it is given up instead of being completed. The pages
    // themselves are written later by the batch.
    probe.cancelWriting();
}

void TCommandPrint::LogIn()
{
    // Timeouts, CA file and pinned certificate are set before Login, so that they already apply to
    // the login request.
    FServer.SetTransferTimeout(FTransferTimeout);
    FServer.SetRequestTimeLimit(FRequestTimeLimit);
    FServer.SetCACertificateFile(FConnection.CAFile);
    FServer.SetPinnedCertificate(FPinned);
    FSay("Logging in to " + FConnection.ApiUrl() + " as \"" + FConnection.UserId + "\"...");
    try {
        TResponse response;
        FServer.Login(response, FConnection.Https, FConnection.IP, FConnection.Port, FConnection.UserId,
                      FConnection.Password, FConnection.TAPort);
    } catch (const Exception &e) {
        throw Exception(
            "The server cannot be used: " + e.Message() +
            " Start Pictora and pass the login test on the configuration page, then print again.");
    }
}

// Picks the users in one of two ways. A filter keeps the order of the server's list; given ids
// keep the order of options.userIds, and an id given twice yields two entries.
QList<TBatchUser> TCommandPrint::Users(const TPrintOptions &options)
{
    TUsers list;
    TResponse response;
    FServer.getUsersList(response, list, AllUsersGroup, QString());
    // A refusal by the server can arrive as an answer instead of an exception, so it is turned
    // into one for Run to report.
    if (!response.ok)
        throw Exception("The server did not list the users (code " + response.code +
                        "): " + response.message);
    const auto batchUser = [](const TUser &user) {
        // The photo flag is text, and only the exact value "true" counts as having a photo.
        return TBatchUser{user.UserId(), user.Name(), user.PhotoExist() == "true"};
    };
    QList<TBatchUser> users;
    if (options.byFilter) {
        const TUserFilter filter(options.filter);
        for (const auto &user : list.user) {
            // A user without a group is matched with an empty group name and can still be found by
            // id or name.
            const QString group = user->UserGroup ? user->UserGroup->Name() : QString();
            if (filter.Matches(user->UserId(), user->Name(), group))
                users << batchUser(*user);
        }
        if (users.isEmpty())
            throw Exception("No user's id, name or group holds \"" + Exception::Excerpt(options.filter) +
                            "\", so there is nothing to print.");
        return users;
    }
    // An id the list lacks is still asked for: the server's answer says why it gets no card.
    QHash<QString, const TUser *> byId;
    // Insert replaces an earlier value, hence the backward walk: with one id at positions 2 and 5,
    // position 5 goes in first and position 2 then replaces it. The stored pointers refer into
    // list and end with this method.
    for (auto user = list.user.crbegin(); user != list.user.crend(); ++user)
        byId.insert((*user)->UserId(), user->get()); // the first of equal ids wins, as in the list
    for (const QString &id : options.userIds) {
        const TUser *user = byId.value(id);
        users << (user ? batchUser(*user) : TBatchUser{id, QString(), false});
    }
    return users;
}
