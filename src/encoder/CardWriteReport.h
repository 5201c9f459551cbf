#pragma once

#include "encoder/CardRegistration.h"
#include "encoder/CardWriteSession.h"
#include "template_store/CardLog.h"

#include <optional>

// What became of one card number the operator wrote: what the card holds after the read-back and,
// when the server was asked, whether it has the card.
struct TCardWriteReport
{
    TCardWriteResult write;
    std::optional<TCardRegistrationResult> registration;
};

// The card log's row of a write: written only when the card reads the number back, whatever the
// reader said; the card's own number and the server's answer in their columns, the reason in words.
TCardLogEntry CardWrittenEntry(const QString &userId, const QString &userName,
                               const TCardWriteReport &report);
