#include "shell/Main.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/ParentConsole.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "config/AppConfig.h"
#include "demo/Demo.h"
#include "server_api/BS2_API.h"
#include "shell/CommandLine.h"
#include "shell/CommandPrint.h"
#include "shell/ProgramParts.h"
#include "shell/UsersModel.h"
#include "template_store/CardLog.h"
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
        TCommandLine::KeysHelp() + "\n" + TCommandLine::PrintHelp();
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

// The parts the window or the print command work with, made once here and handed down: the demo (its
// server and reader) when asked for, the template store, the card log kept in it, the server client,
// and where the reader's port and the camera's pictures come from.
class TProgram
{
public:
    explicit TProgram(bool demo)
        : FDemo(demo ? std::make_unique<TDemo>() : nullptr),
          FParts{FTemplates, FCardLog, FServer, FDemo ? FDemo->SerialOpener() : TRDW125SerialOpener(), {}}
    {}

    const TProgramParts &Parts() const { return FParts; }
    const TDemo *Demo() const { return FDemo.get(); }

private:
    std::unique_ptr<TDemo> FDemo; // first: it chooses the settings everything after it reads
    TdmDDBB FTemplates;
    TCardLog FCardLog{FTemplates};
    TDM_BS2API FServer{nullptr};
    TProgramParts FParts;
};

void SayOnStandardError(const QString &line)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    std::fflush(stderr);
}

// pictora print: the cards of the users asked for, with no window and nobody at the screen.
int PrintCards(int argc, char **argv, const QStringList &arguments, int printAt)
{
    TPrintOptions options;
    try {
        options = TCommandLine::ReadPrint(arguments.mid(printAt + 1));
        options.demo = options.demo || printAt > 0; // only --demo may stand before the command
    } catch (const Exception &e) {
        SayOnStandardError(e.Message());
        return TCommandPrint::NotStarted;
    }
#ifndef Q_OS_WIN
    // Nothing is shown, so no display is needed: a script may run on a server without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pictora");
    InitPictoraParameters();
    RunUnattended();
    try {
        TProgram program(options.demo);
        const TProgramParts &parts = program.Parts();
        return TCommandPrint(parts.templates, parts.cardLog, parts.server, SayOnStandardError).Run(options);
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
        return TCommandPrint::NotStarted;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList arguments = Arguments(argc, argv);
    const int printAt = TCommandLine::PrintCommandAt(arguments);
    // The modes that print say so on the console they were started from (Windows gives none).
    if (arguments.contains("--help") || arguments.contains("--version") ||
        arguments.contains("--quit-after-load") || printAt >= 0)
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
    if (printAt >= 0)
        return PrintCards(argc, argv, arguments, printAt);

    QApplication app(argc, argv);
    QApplication::setApplicationName("Pictora");
    InitPictoraParameters();
    const bool unattended = arguments.contains("--quit-after-load");
    if (unattended)
        RunUnattended();
    try {
        TProgram program(arguments.contains("--demo"));
        TFMain window(arguments, program.Parts());
        if (UnattendedMessageShown)
            return MessageShownStatus;
        if (program.Demo())
            program.Demo()->ShowPasswordOn(window);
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
