#pragma once

#include "Bs2Simulator.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// The card numbers of a user as the simulated server keeps them, in the user's order.
inline QStringList CardNumbersOf(const bs2sim::Simulator &sim, const QString &userId)
{
    QStringList numbers;
    const QJsonObject user =
        QJsonDocument::fromJson(QByteArray::fromStdString(sim.userJson(userId.toStdString()))).object();
    for (const QJsonValue card : user["cards"].toArray())
        numbers << card["card_id"].toString();
    return numbers;
}
