#pragma once

#include <QString>
#include <QTabWidget>
#include <functional>

class TAPIRegistry;

// One tab per stored account of a settings item, and with add/remove on two more tabs "+" and
// "-": choosing "+" adds an account after the last, choosing "-" removes the last one.
class TAccountTabs : public QTabWidget
{
    Q_OBJECT
public:
    // Fills the page of one account with its fields and answers the tab's text. added: the
    // account comes from "+", not from the settings.
    using TPageBuilder =
        std::function<QString(const TAPIRegistry &reg, QWidget *page, int account, bool added)>;

    // countingSuffix: the value (after nom, before the number) whose presence makes an account exist.
    TAccountTabs(QWidget *parent, const QString &nom, const QString &countingSuffix, bool withAddRemove,
                 TPageBuilder buildPage);

    // One tab per account found in the settings, then "+" and "-".
    void Build(const TAPIRegistry &reg);
    int AccountCount() const { return FAccounts; }

    // Adds the next account's tab in front of "+" and "-" and selects it.
    void AddTTabItem();
    // The change handler: "-" removes the last account, "+" adds one.
    void TabControlChange(int index);

private:
    void AddAccountTab(const TAPIRegistry &reg, bool added);
    void RemoveLastAccount();
    void SelectOwn(int index);

    QString FNom;
    QString FCountingSuffix;
    bool FWithAddRemove;
    TPageBuilder FBuildPage;
    int FAccounts = 0;
    int FTag = 0; // -1 while the tabs are changed from here, so the change handler leaves them alone
};

// The API-key tabs, which keep what their access check needs.
class TTabControl_amb_Variables : public TAccountTabs
{
    Q_OBJECT
public:
    using TAccountTabs::TAccountTabs;

    QString str_1;
    QString str_2;
    QString str_3;
    // The caller's access check, given these tabs; run by VerifyAccess.
    std::function<void(TTabControl_amb_Variables *)> procedure_verify_access;

    void VerifyAccess();
};
