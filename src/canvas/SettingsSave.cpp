/*
 * Runs a settings write and turns a std::exception from it into false, logging each such failure
 * but opening the message box only while Told is unset.
 */
#include "canvas/SettingsSave.h"

#include "base/DiagnosticLog.h"
#include "base/Exception.h"
#include "canvas/Msg.h"

namespace {

bool Told = false;

} // namespace

bool TSettingsSave::Try(const std::function<void()> &write)
{
    try {
        write();
        return true;
    } catch (const std::exception &e) {
        TDiagnosticLog::Error("A setting could not be saved: " + QString::fromUtf8(e.what()));
        if (!Told) {
            // Set before the box opens: its event loop can run another failing save, which would
            // then open a second box.
            Told = true;
            TMsg::MsgBox("A setting could not be saved: " + QString::fromUtf8(e.what()) +
                             "\n\nThe program goes on, but settings changed in this run are lost when it "
                             "ends. Make the settings file and its folder writable, then start the "
                             "program again.",
                         TMsgDlgType::mtWarning, QMessageBox::Ok, QMessageBox::Ok);
        }
        return false;
    }
}

void TSettingsSave::Reset()
{
    Told = false;
}
