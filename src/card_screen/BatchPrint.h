#pragma once

#include "card/CardDesign.h"
#include "card/Placeholders.h"
#include "card/PrinterCalibration.h"
#include "card_screen/CardOutput.h"

#include <QImage>

#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class TCardLog;
class TDM_BS2API;
class TUser;
class TdmDDBB;
struct TCardLogEntry;

// A user whose card is to be printed, as the user list shows it.
struct TBatchUser
{
    QString id;
    QString name;
    bool photoExist = false;
};

// Draws the cards of other users than the one on the card screen, from the template's design and
// with no screen, so the screen's user, template and modified state stay as the operator left them.
// It shares the template file's connection with the card screen (the file is held exclusively);
// once it has read a template its end closes that connection, so it lives as long as the card
// screen does.
class TCardPrinter : public TCardSides
{
public:
    explicit TCardPrinter(TdmDDBB &ddbb);
    ~TCardPrinter() override;
    TCardPrinter(const TCardPrinter &) = delete;
    TCardPrinter &operator=(const TCardPrinter &) = delete;

    // Reads the template afresh from the file; raises when the file has no template of that name
    // or when it cannot be read whole.
    void Prepare(TDM_BS2API *api, const QString &bbdd, const QString &templateName);
    // Reads the user's record and photo from the server; raises when either cannot be used, or when
    // a code on the user's card cannot be encoded (it would print as a mark, not as a code).
    void LoadUser(const TBatchUser &user);
    // Draws the loaded user's card on a job begun; answers the sides drawn.
    int Paint(QPainter &painter, QPagedPaintDevice &device, const TPrinterCalibration &calibration);
    // The back counts once it is designed, unless only the fronts are to be printed.
    int SideCount() const override;
    void SetFrontOnly(bool frontOnly) { FFrontOnly = frontOnly; }
    QPageLayout::Orientation SideOrientation(int side) const override;
    bool ConfirmPrint() override { return true; }
    void PaintSide(int side, QPainter &painter, const QRectF &target,
                   const TPrinterCalibration &calibration) override;
    QPageLayout::Orientation FrontOrientation() const { return SideOrientation(0); }
    const QString &TemplateName() const { return FTemplateName; }
    // How long a request waits for a silent server before it fails.
    int AnswerTimeoutMs() const;

private:
    TCardSideDesign ReadSide(const QString &name, const QString &side);
    // The loaded user's values.
    TPlaceholderValue ValueOf() const;
    const TCardSideDesign &Side(int side) const { return side == 0 ? FDesign.front : FDesign.back; }

    TdmDDBB &FDDBB;
    TDM_BS2API *FAPI = nullptr;
    bool FOpened = false;
    TCardDesign FDesign;
    std::unique_ptr<TUser> FUser;
    QImage FPhoto;
    QString FTemplateName;
    bool FFrontOnly = false;
};

enum class TBatchJobs
{
    PerUser,  // a print job (a file, when printing to one) for each card
    OneForAll // one job with every card
};

// How a batch ended.
struct TBatchResult
{
    int total = 0;
    int printed = 0;
    QStringList skipped;     // "name (id): reason", in the batch's order
    int cancelled = 0;       // users not reached after Cancel
    int notTried = 0;        // users not reached after the server stopped answering
    bool backsApart = false; // two-sided cards on a printer that prints one side
    QString logFailure;      // the first reason a row could not be logged
    int unlogged = 0;
    qint64 serverMs = 0; // spent reading users and photos from the server

    QString Summary(const QString &templateName) const;
};

// Prints one card per user with one template, in the given order: a user who cannot be read is
// skipped with the reason, a printer that fails fails that job's cards, and every card is logged
// with its outcome. The progress callback runs before each card; answering false stops the batch
// there, after the card before it. A server that leaves two users in a row unanswered for its whole
// timeout ends the batch, instead of making every user left wait that long.
class TBatchPrint
{
public:
    using TProgress = std::function<bool(int number, int total, const QString &name)>;

    TBatchPrint(TCardPrinter &cards, TCardLog &log, TBatchJobs jobs);

    void SetProgress(TProgress progress) { FProgress = std::move(progress); }
    TBatchResult Run(const QList<TBatchUser> &users, QPrinter &printer);

    // The file of job `number` (1-based) of `total` when each card has a file of its own.
    static QString JobFileName(const QString &fileName, int number, int total);

private:
    bool Continue(int index, const QList<TBatchUser> &users);
    void Cancel(int index, const QList<TBatchUser> &users);
    bool LoadUser(const TBatchUser &user);
    bool ServerStoppedAnswering() const { return FSilentReads >= SilentReadsToStop; }
    void GiveUp(int index, const QList<TBatchUser> &users);
    void RunPerUser(const QList<TBatchUser> &users, QPrinter &printer);
    void RunOneJob(const QList<TBatchUser> &users, QPrinter &printer);
    // Sets the printer up for the next job, before it begins.
    void PrepareJob(QPrinter &printer);
    void Skip(const TBatchUser &user, const QString &reason, const QString &printerName);
    void Log(const TBatchUser &user, const QString &printerName, int sides, const QString &outcome,
             const QString &reason);

    TCardPrinter &FCards;
    TCardLog &FLog;
    TBatchJobs FJobs;
    TProgress FProgress;
    TBatchResult FResult;
    TPrinterCalibration FCalibration;
    static constexpr int SilentReadsToStop = 2;
    int FSilentReads = 0; // failed reads in a row that waited the whole timeout
};
