/*
 * Lets the user edit, save and try out the connection to the shared database server. Start and
 * save follow the same path: the settings are loaded from the store, shown in the edits and
 * applied, which hands a new server store to the database object or takes the server away. While a
 * server is set up, a timer keeps sending the card log rows that wait. The clicks run under
 * TMsg::Guarded, whereas the constructor and the timer's slot catch Exception themselves.
 */
#include "config/DatabaseServer.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "canvas/BusyCursor.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"
#include "config/ServerConnection.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"
#include "template_store/ServerStore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The prompt is a placeholder, not a value: an edit left empty reads back as empty text, and
// Edited decides what that means. The parent owns the edit.
QLineEdit *Edit(QWidget *parent, const char *name, const QString &prompt)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(prompt);
    return edit;
}

} // namespace

// Builds the controls first, because Show and Apply at the end write to them. With a server
// configured, the first connection attempt is made right here.
TFDatabaseServer::TFDatabaseServer(TdmDDBB &ddbb, QWidget *parent) : QFrame(parent), FDDBB(ddbb)
{
    setObjectName(QStringLiteral("FDatabaseServer"));
    E_db_server_host = Edit(this, "E_db_server_host", QStringLiteral("<none: this computer's file only>"));
    E_db_server_port = Edit(this, "E_db_server_port", QStringLiteral("5432"));
    E_db_server_database = Edit(this, "E_db_server_database", QStringLiteral("pictora"));
    E_db_server_user = Edit(this, "E_db_server_user", QStringLiteral("pictora"));
    E_db_server_password = Edit(this, "E_db_server_password", QStringLiteral("<libpq's password file>"));
    E_db_server_password->setEchoMode(QLineEdit::Password);
    E_db_server_ca_file = Edit(this, "E_db_server_ca_file", QStringLiteral("<~/.postgresql/root.crt>"));
    CB_db_server_verify = new QCheckBox(QStringLiteral("Check the server's certificate (TLS)"), this);
    CB_db_server_verify->setObjectName(QStringLiteral("CB_db_server_verify"));
    E_desk_name = Edit(this, "E_desk_name", QStringLiteral("<this computer's name>"));
    btnDbServerSave = new QPushButton(QStringLiteral("Save and connect"), this);
    btnDbServerSave->setObjectName(QStringLiteral("btnDbServerSave"));
    btnDbServerPublish = new QPushButton(QStringLiteral("Publish to the server"), this);
    btnDbServerPublish->setObjectName(QStringLiteral("btnDbServerPublish"));
    btnDbServerPublish->setToolTip(
        QStringLiteral("Copy every template of this computer's file to the server"));
    L_db_server_state = PlainLabel(QString(), this);
    L_db_server_state->setObjectName(QStringLiteral("L_db_server_state"));
    L_db_server_state->setWordWrap(true);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    // A field sits one grid row below its caption, so captions take the even rows 0, 2 and 4 and
    // fields 1, 3 and 5.
    const auto row = [&](int at, const QString &caption, QWidget *field, int column = 0) {
        grid->addWidget(PlainLabel(caption, this), at, column);
        grid->addWidget(field, at + 1, column);
    };
    row(0, QStringLiteral("Host"), E_db_server_host);
    row(0, QStringLiteral("Port"), E_db_server_port, 1);
    row(0, QStringLiteral("Database"), E_db_server_database, 2);
    row(2, QStringLiteral("User"), E_db_server_user);
    row(2, QStringLiteral("Password"), E_db_server_password, 1);
    row(2, QStringLiteral("This desk's name"), E_desk_name, 2);
    row(4, QStringLiteral("CA certificate of the server"), E_db_server_ca_file);
    grid->addWidget(CB_db_server_verify, 5, 1, 1, 2);
    grid->addWidget(btnDbServerSave, 6, 0);
    grid->addWidget(btnDbServerPublish, 6, 1);
    grid->addWidget(L_db_server_state, 7, 0, 1, 3);

    // The click handlers throw, and an exception must not leave a Qt slot, hence the guard around
    // both.
    connect(btnDbServerSave, &QPushButton::clicked, this,
            [this] { TMsg::Guarded([this] { btnDbServerSaveClick(); }); });
    connect(btnDbServerPublish, &QPushButton::clicked, this,
            [this] { TMsg::Guarded([this] { btnDbServerPublishClick(); }); });
    FRetry.setInterval(RetryMsecs);
    connect(&FRetry, &QTimer::timeout, this, &TFDatabaseServer::SendWaiting);

    // A setting that cannot be read keeps the desk on its file; the start goes on.
    try {
        TAPIRegistry reg(SettingsFolder, true);
        const TServerSettings settings = ServerConnection::Load(reg);
        Show(settings);
        // Runs last, when the edits already hold the settings; if Load throws, neither Show nor
        // Apply runs and the retry timer stays stopped.
        Apply(settings);
    } catch (const Exception &error) {
        ShowState(error.Message());
    }
}

void TFDatabaseServer::Show(const TServerSettings &settings)
{
    E_db_server_host->setText(settings.Host);
    E_db_server_port->setText(settings.Port);
    E_db_server_database->setText(settings.Database);
    E_db_server_user->setText(settings.User);
    // The stored password is never shown; an empty edit keeps it.
    FStoredPassword = settings.Password;
    E_db_server_password->clear();
    E_db_server_password->setPlaceholderText(
        FStoredPassword.isEmpty() ? QStringLiteral("<libpq's password file>") : QStringLiteral("<stored>"));
    E_db_server_ca_file->setText(settings.CaFile);
    CB_db_server_verify->setChecked(settings.VerifyCertificate);
    E_desk_name->setText(settings.Desk);
}

TServerSettings TFDatabaseServer::Edited() const
{
    // Text is trimmed except for the password, where leading or trailing spaces may belong to it.
    // An empty port becomes 5432, while an empty database or user name is passed on empty.
    TServerSettings settings;
    settings.Host = E_db_server_host->text().trimmed();
    settings.Port = E_db_server_port->text().trimmed().isEmpty() ? QStringLiteral("5432")
                                                                 : E_db_server_port->text().trimmed();
    settings.Database = E_db_server_database->text().trimmed();
    settings.User = E_db_server_user->text().trimmed();
    settings.Password =
        E_db_server_password->text().isEmpty() ? FStoredPassword : E_db_server_password->text();
    settings.CaFile = E_db_server_ca_file->text().trimmed();
    settings.VerifyCertificate = CB_db_server_verify->isChecked();
    settings.Desk = E_desk_name->text().trimmed();
    return settings;
}

void TFDatabaseServer::btnDbServerSaveClick()
{
    TServerSettings settings = Edited();
    TAPIRegistry reg(SettingsFolder, true);
    // A failure here leaves the handler before Apply, so the connection in use stays as it was.
    ServerConnection::Save(reg, settings);
    // Read back as the next start reads it: an empty desk name becomes the computer's.
    settings = ServerConnection::Load(reg);
    // Also moves the password just typed into FStoredPassword and empties its edit, so a second
    // save without retyping keeps it.
    Show(settings);
    Apply(settings);
}

void TFDatabaseServer::Apply(const TServerSettings &settings)
{
    QString problem;
    {
        const TBusyCursor busy;
        // A null store takes the server out of use. The new store's ownership passes to FDDBB, and
        // the returned text is empty on success.
        problem = FDDBB.UseServer(settings.Enabled() ? std::make_unique<TServerStore>(settings) : nullptr);
    }
    btnDbServerPublish->setEnabled(FDDBB.ServerTemplates());
    // Depends on the settings, not on the outcome: the timer runs after a failed connection too,
    // and calls SendWaiting every 30 seconds.
    if (settings.Enabled())
        FRetry.start();
    else
        FRetry.stop();
    if (problem.isEmpty())
        SendWaiting();
    else
        ShowState(problem);
}

void TFDatabaseServer::SendWaiting()
{
    if (!FDDBB.Server())
        return;
    QString problem;
    if (FDDBB.Connected()) {
        // The timer calls this slot without TMsg::Guarded, so a failed send is caught and becomes
        // the label's text.
        try {
            const TBusyCursor busy;
            TCardLog(FDDBB).SendWaiting();
        } catch (const Exception &error) {
            problem = error.Message();
        }
    }
    ShowState(problem);
}

void TFDatabaseServer::ShowState(const QString &problem)
{
    TServerStore *server = FDDBB.Server();
    int waiting = 0;
    if (FDDBB.Connected()) {
        try {
            waiting = TCardLog(FDDBB).Waiting();
        } catch (const Exception &) {
            // The file's own failure shows where the file is used.
        }
    }
    // The two-argument arg fills both places in one pass, so a "%2" inside the server's text would
    // stay as it is.
    QString state;
    if (!server)
        state = QStringLiteral("The card log and the templates are kept in this computer's file.");
    else if (problem.isEmpty())
        state = QStringLiteral("Connected to %1 as desk \"%2\".")
                    .arg(server->Settings().Where(), server->Settings().Desk);
    else
        state = problem + " " + TServerStore::WhileAway;
    if (waiting > 0)
        state += QStringLiteral(" %1 card log rows wait for the server.").arg(waiting);
    L_db_server_state->setText(state);
    // The empty style sheet takes the red of an earlier problem away again.
    L_db_server_state->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("color: red;"));
}

void TFDatabaseServer::btnDbServerPublishClick()
{
    TServerStore *server = FDDBB.Server();
    if (!server)
        throw Exception(QStringLiteral("No database server is set. Enter its host and save first."));
    // No is the default button, and any answer but Yes ends the handler before anything is copied.
    if (TMsg::MsgBox(
            QStringLiteral("Copy every template of this computer's file to %1? Templates of the same "
                           "names there are replaced.")
                .arg(server->Settings().Where()),
            TMsgDlgType::mtConfirmation, QMessageBox::Yes | QMessageBox::No,
            QMessageBox::No) != QMessageBox::Yes)
        return;
    // Declared outside the block, so the count outlives the busy cursor and can go into the
    // closing message. When publishing throws, that message is not reached.
    int published = 0;
    {
        const TBusyCursor busy;
        published = FDDBB.PublishToServer();
    }
    TMsg::MsgBox(
        QStringLiteral("%1 templates were published to %2.").arg(published).arg(server->Settings().Where()),
        TMsgDlgType::mtInformation, QMessageBox::Ok, QMessageBox::Ok);
}
