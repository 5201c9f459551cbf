#pragma once

#include <QAbstractItemModelTester>
#include <QStringList>
#include <cstring>
#include <memory>

// Qt's model tester on a model for the scope, with what it finds kept: the tester only logs, and a
// test that drives the model fails on the problems.
class TModelCheck
{
public:
    explicit TModelCheck(QAbstractItemModel *model)
    {
        Found().clear();
        Previous() = qInstallMessageHandler(&Collect);
        FTester = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~TModelCheck()
    {
        FTester.reset();
        qInstallMessageHandler(Previous());
    }
    TModelCheck(const TModelCheck &) = delete;
    TModelCheck &operator=(const TModelCheck &) = delete;

    QStringList Problems() const { return Found(); }

private:
    static QStringList &Found()
    {
        static QStringList found;
        return found;
    }
    static QtMessageHandler &Previous()
    {
        static QtMessageHandler previous = nullptr;
        return previous;
    }
    static void Collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && std::strcmp(context.category, "qt.modeltest") == 0)
            Found() << message;
        else if (Previous())
            Previous()(type, context, message);
    }

    std::unique_ptr<QAbstractItemModelTester> FTester;
};
