#pragma once

#include "Rdw125Simulator.h"
#include "encoder/RDW125.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace bs2sim {
class Simulator;
}

// The demo: the program on a settings profile of its own, against a simulated
// server with sample users, so a newcomer sees it work without a real server.
// Create it before anything reads the settings and keep it until the main
// window is gone. The card reader/writer is simulated in-process too, with a
// blank card lying on it, so the assign-card dialog of a start with a card type
// writes and reads a card.
class TDemo
{
public:
    static constexpr int SampleUsers = 300;

    TDemo();
    ~TDemo();
    TDemo(const TDemo &) = delete;
    TDemo &operator=(const TDemo &) = delete;

    const QString &ProfileFolder() const { return FProfileFolder; }
    // The demo server's password is made at each start, so the configuration page
    // shows it where the operator types it, for a login test after a visit there.
    void ShowPasswordOn(QWidget &window) const;
    // Whatever port the command line names, the assign-card dialog talks to the simulated reader.
    TRDW125SerialOpener SerialOpener();

private:
    void WriteConnectionSettings(const QString &login, const QString &password, int port);
    QString DatabasePath() const;

    QString FProfileFolder;
    QString FPassword;
    std::unique_ptr<bs2sim::Simulator> FSimulator;
    rdw125sim::Card FCard;
};
