/*
 * Keeps the tabs of a settings item in step with its numbered accounts. Build makes a page per
 * counted account and connects the change handler, which turns a choice of "+" or "-" into
 * AddTTabItem or RemoveLastAccount. FTag at -1 makes the handler ignore a tab change that these
 * cause themselves.
 */
#include "config/AccountTabs.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "canvas/Msg.h"
#include "config/AccountSettings.h"

namespace {

const int ExtraTabs = 2; // "+" and "-"

} // namespace

TAccountTabs::TAccountTabs(QWidget *parent, const QString &nom, const QString &countingSuffix,
                           bool withAddRemove, TPageBuilder buildPage)
    : QTabWidget(parent), FNom(nom), FCountingSuffix(countingSuffix), FWithAddRemove(withAddRemove),
      FBuildPage(std::move(buildPage))
{
    setObjectName(nom);
    setProperty("TagString", nom);
}

void TAccountTabs::Build(const TAPIRegistry &reg)
{
    FTag = -1;
    const int accounts = AccountSettings::Count(reg, FNom, FCountingSuffix);
    for (int account = 1; account <= accounts; ++account)
        AddAccountTab(reg, false);
    if (FWithAddRemove) {
        addTab(new QWidget(this), "+");
        addTab(new QWidget(this), "-");
        connect(this, &QTabWidget::currentChanged, this, &TAccountTabs::TabControlChange);
    }
    setCurrentIndex(0);
    FTag = 0;
}

void TAccountTabs::AddAccountTab(const TAPIRegistry &reg, bool added)
{
    auto *page = new QWidget(this);
    const int account = FAccounts + 1;
    const QString text = FBuildPage(reg, page, account, added);
    // The insertion pushes the current "+" one place on while FAccounts is still the old number:
    // with 2 accounts it goes from 2 to 3, which the handler would take for "-" if FTag were not
    // -1.
    insertTab(FAccounts, page, text);
    FAccounts = account;
}

void TAccountTabs::AddTTabItem()
{
    const TAPIRegistry reg(SettingsFolder, true);
    FTag = -1;
    AddAccountTab(reg, true);
    setCurrentIndex(FAccounts - 1);
    FTag = 0;
}

void TAccountTabs::RemoveLastAccount()
{
    // The first account always stays: a settings item without one shows nothing to fill in.
    if (FAccounts > 1) {
        // An empty counting value ends Count before this account; the account's other values are
        // not touched.
        TAPIRegistry::SetString(SettingsFolder, AccountSettings::Key(FNom, FCountingSuffix, FAccounts),
                                QString());
        FTag = -1;
        QWidget *page = widget(FAccounts - 1);
        removeTab(FAccounts - 1);
        delete page;
        --FAccounts;
    }
    SelectOwn(0);
}

void TAccountTabs::SelectOwn(int index)
{
    // Set again because removing a page may have used up the -1: the handler resets it on the
    // first change.
    FTag = -1;
    setCurrentIndex(index);
    FTag = 0;
}

void TAccountTabs::TabControlChange(int index)
{
    if (FTag == -1) {
        FTag = 0;
        return;
    }
    try {
        if (index == FAccounts + ExtraTabs - 1)
            RemoveLastAccount();
        else if (index == FAccounts)
            AddTTabItem();
    } catch (const std::exception &e) {
        // Inside the event loop: shown here rather than thrown through it.
        FTag = 0;
        TMsg::ShowError(QString::fromUtf8(e.what()));
    }
}

void TTabControl_amb_Variables::VerifyAccess()
{
    if (procedure_verify_access)
        procedure_verify_access(this);
}
