#include "shell/Main.h"
#include "config/AppConfig.h"
#include "demo/Demo.h"
#include "base/Exception.h"
#include "base/Msg.h"
#include "base/Parameters.h"
#include "shell/UsersModel.h"
#include "template_store/DDBB.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

QStringList Arguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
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
        QApplication::exit(loaded ? 0 : 1);
    });
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList arguments = Arguments(argc, argv);
    if (arguments.contains("--version")) {
        InitPictoraParameters();
        std::printf("%s %s\n", qPrintable(AppName), qPrintable(AppVersion));
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Pictora");
    InitPictoraParameters();
    try {
        std::unique_ptr<TDemo> demo;
        if (arguments.contains("--demo"))
            demo = std::make_unique<TDemo>();
        TdmDDBB dmDDBB;
        TFMain window(arguments);
        window.show();
        if (arguments.contains("--quit-after-load"))
            QuitAfterLoad(window);
        return app.exec();
    } catch (const TStartupAborted &) {
        return 1;
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
        return 1;
    }
}
