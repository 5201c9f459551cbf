#pragma once

#include "config/ConnectionSettings.h"

// The computer's addresses as the tests see them: loopback only, so that no test
// ever sends a request off this machine's loopback.
inline QList<QHostAddress> TestAddressLister()
{
    return {QHostAddress(QHostAddress::LocalHost)};
}
