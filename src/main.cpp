#include "shell/Main.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/ParentConsole.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "config/AppConfig.h"
#include "demo/Demo.h"
#include "shell/CommandLine.h"
#include "shell/UsersModel.h"
#include "template_store/DDBB.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// The exit status of an unattended run that met a message.
const int MessageShownStatus = 2;
bool UnattendedMessageShown = false;

QStringList Arguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void PrintHelp()
{
    const QString help =
        "Usage: pictora [option]... [key=value]...\n"
        "Photo identity cards for the users of a BioStar 2 access-control server.\n"
        "\n"
        "Options:\n"
        "  --demo            start on a demo profile against a built-in server with sample users\n"
        "  --quit-after-load start, load the user list, print how many users it holds and quit;\n"
        "                    a message goes to standard error and ends the run instead of waiting\n"
        "                    (exit status 0: the list was loaded, 1: it was not, 2: a message)\n"
        "  --help            print this help and quit\n"
        "  --version         print the version and quit\n"
        "\n"
        "Card reader/writer keys (found anywhere inside an argument; a later argument wins):\n" +
        TCommandLine::KeysHelp();
    std::fputs(qUtf8Printable(help), stdout);
}

// Nobody is at the screen: every message goes to standard error and ends the run.
void RunUnattended()
{
    TMsg::setUnattended(true);
    TDialogs::setUnattended(true);
    TMsg::setUnattendedObserver([](const QString &text) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
        std::fflush(stderr);
        UnattendedMessageShown = true;
        QCoreApplication::exit(MessageShownStatus);
    });
}

int FailureStatus()
{
    return UnattendedMessageShown ? MessageShownStatus : 1;
}

// --quit-after-load: tell whether the start reached a filled user list, then end.
void QuitAfterLoad(TFMain &window)
{
    QTimer::singleShot(0, &window, [&window] {
        const int listed = window.UsersModel()->rowCount();
        const bool loaded = window.UserListShown() && listed > 0;
        if (loaded)
            std::printf("Login passed; %d users listed.\n", listed);
        else
            std::printf("The user list was not reached (login failed or no users).\n");
        std::fflush(stdout);
        window.close();
        if (!UnattendedMessageShown)
            QApplication::exit(loaded ? 0 : 1);
    });
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList arguments = Arguments(argc, argv);
    // The modes that print say so on the console they were started from (Windows gives none).
    if (arguments.contains("--help") || arguments.contains("--version") ||
        arguments.contains("--quit-after-load"))
        AttachParentConsole();
    // Answered before the application object exists, so they need no display.
    if (arguments.contains("--help")) {
        PrintHelp();
        return 0;
    }
    if (arguments.contains("--version")) {
        InitPictoraParameters();
        std::printf("%s %s\n", qPrintable(AppName), qPrintable(AppVersion));
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Pictora");
    InitPictoraParameters();
    const bool unattended = arguments.contains("--quit-after-load");
    if (unattended)
        RunUnattended();
    try {
        std::unique_ptr<TDemo> demo;
        if (arguments.contains("--demo"))
            demo = std::make_unique<TDemo>();
        TdmDDBB dmDDBB;
        TFMain window(arguments, dmDDBB);
        if (UnattendedMessageShown)
            return MessageShownStatus;
        if (demo)
            demo->ShowPasswordOn(window);
        window.show();
        if (unattended)
            QuitAfterLoad(window);
        const int status = app.exec();
        return UnattendedMessageShown ? MessageShownStatus : status;
    } catch (const TStartupAborted &) {
        return FailureStatus();
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
        return FailureStatus();
    }
}
