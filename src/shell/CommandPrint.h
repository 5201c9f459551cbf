#pragma once

#include "card_screen/BatchPrint.h"
#include "config/ConnectionSettings.h"
#include "server_api/BS2_RESTTrust.h"
#include "shell/CommandLine.h"
#include "template_store/ServerSettings.h"

#include <QList>
#include <QString>
#include <functional>

class TCardLog;
class TDM_BS2API;
class TdmDDBB;

// "pictora print": the batch page's printing for a script, with no window. It logs in with the stored
// connection settings, takes the users from the server's list, prints them into a PDF with the
// template as stored, logs each card in the card log and tells its progress and outcome line by line.
// With a database server set, the templates and the card log are the server's, as in the window.
class TCommandPrint
{
public:
    enum TStatus
    {
        AllPrinted = 0,
        SomeSkipped = 1,
        NotStarted = 2 // the server, the template, the file or the arguments cannot be used
    };
    using TSay = std::function<void(const QString &line)>;

    TCommandPrint(TdmDDBB &ddbb, TCardLog &log, TDM_BS2API &server, TSay say);

    TStatus Run(const TPrintOptions &options);

private:
    // Each raises with what is wrong and what to do, before any card is printed.
    void ReadSettings();
    void CheckTemplate(const QString &templateName);
    // Not reaching the server is no reason to stop: the rows wait in the file, as in the window.
    void UseDatabaseServer();
    void TellWaitingRows();
    static void CheckPdf(const QString &pdf);
    void LogIn();
    QList<TBatchUser> Users(const TPrintOptions &options);

    TdmDDBB &FDDBB;
    TCardLog &FLog;
    TDM_BS2API &FServer;
    TSay FSay;
    QString FDatabasePath;
    TConnectionSettings FConnection;
    TServerSettings FDatabaseServer;
    TPinnedCertificate FPinned;
    int FTransferTimeout = 0;
    int FRequestTimeLimit = 0;
};
