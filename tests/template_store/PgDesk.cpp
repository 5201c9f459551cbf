// One badge desk for the tests of the shared card log and templates: a process with its own settings
// profile (PICTORA_CONFIG_HOME) and its own local file, reading the server setting as the program does.
//   pg_desk LOCAL_FILE log COUNT [AT]   on "go": logs COUNT cards ("logged I" after each; before card
//                                       AT it says "paused" and waits for another "go"), then
//                                       "done WAITING"; on "send": sends what waits ("sent WAITING"
//                                       or "failed MESSAGE")
//   pg_desk LOCAL_FILE save NAME COUNT  on "go": saves the template COUNT times, each time read
//                                       first, all fields its own ("saved" or "conflict MESSAGE"), "done"
#include "PgTestServer.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "config/ServerConnection.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"
#include "template_store/ServerStore.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void Say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

bool Heard(const char *word)
{
    std::string line;
    return std::getline(std::cin, line) && line == word;
}

int Log(TdmDDBB &ddbb, int count, int pauseAt)
{
    TCardLog log(ddbb);
    const QString desk = ddbb.Server()->Settings().Desk;
    for (int i = 0; i < count; ++i) {
        if (i == pauseAt) {
            Say(QStringLiteral("paused"));
            if (!Heard("go"))
                return 1;
        }
        log.Add(PgTestServer::PrintedCard(desk, i));
        Say(QStringLiteral("logged %1").arg(i + 1));
    }
    Say(QStringLiteral("done %1").arg(log.Waiting()));
    if (!Heard("send"))
        return 1;
    try {
        log.SendWaiting();
        Say(QStringLiteral("sent %1").arg(log.Waiting()));
    } catch (const Exception &error) {
        Say(QStringLiteral("failed ") + error.Message());
    }
    return 0;
}

int Save(TdmDDBB &ddbb, const QString &name, int count)
{
    TServerStore &server = *ddbb.Server();
    const QString desk = server.Settings().Desk;
    for (int i = 0; i < count; ++i) {
        TServerDesign read = server.DesignRead(name);
        read.design.front.fields.clear();
        // A field count of the desk's own, so a mixed save shows.
        for (int f = 0; f <= desk.right(1).toInt(); ++f) {
            TCardFieldSettings field;
            field.camp = QStringLiteral("%1-%2").arg(desk).arg(f);
            field.text = QStringLiteral("save %1").arg(i);
            field.rec = QRectF(f * 10, i, 100, 30);
            field.txt.FontFamily = QStringLiteral("Arial");
            read.design.front.fields << field;
        }
        try {
            server.DesignWrite(read.design, read.stamp);
            Say(QStringLiteral("saved"));
        } catch (const TSaveConflict &conflict) {
            Say(QStringLiteral("conflict ") + conflict.Message());
        }
    }
    Say(QStringLiteral("done"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    try {
        InitPictoraParameters();
        TAPIRegistry reg(SettingsFolder, true);
        TdmDDBB ddbb;
        ddbb.connectar(args[1]);
        ddbb.UseServer(std::make_unique<TServerStore>(ServerConnection::Load(reg)));
        if (!Heard("go"))
            return 1;
        if (args[2] == QLatin1String("log"))
            return Log(ddbb, args[3].toInt(), args.size() > 4 ? args[4].toInt() : -1);
        if (args[2] == QLatin1String("save") && args.size() > 4)
            return Save(ddbb, args[3], args[4].toInt());
        return 2;
    } catch (const Exception &error) {
        Say(QStringLiteral("failed ") + error.Message());
        return 1;
    }
}
