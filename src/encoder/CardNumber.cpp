/*
 * Splits a card format such as 12XXXY into a header and two field widths, then builds the card
 * number's digits from them. The dialog joins Header, IdPart and SubIdPart and passes the text to
 * Number, which checks that it fits on the card.
 */
#include "encoder/CardNumber.h"

#include "base/Exception.h"
#include "encoder/RDW125Frame.h"

namespace {

// Accepts ASCII digits only, so signs and spaces fail. Empty text passes, which allows a format
// without a header.
bool AllDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

TCardFormat::TCardFormat(const QString &pattern)
{
    const int px = int(pattern.indexOf('X'));
    const int py = int(pattern.indexOf('Y'));
    // A missing Y gives -1, which is below any px, so the second test catches it too.
    if (px < 0 || py < px)
        throw Exception("The card format \"" + Exception::Excerpt(pattern) +
                        "\" cannot make a card number: it needs a run of X for the user id followed by a run "
                        "of Y for the sub-id, as in card_format=12XXXY. Start the program again with such a "
                        "format.");
    FHeader = pattern.left(px);
    if (!AllDigits(FHeader))
        throw Exception("The card format \"" + Exception::Excerpt(pattern) +
                        "\" has a header that is not made of digits. Start the program again with a format "
                        "such as card_format=12XXXY.");
    // For 12XXXY, px is 2 and py is 5: header "12", id width 3, sub-id width 1.
    Fcard_len_id = py - px;
    Fcard_len_subid = int(pattern.size()) - py;
}

QString TCardFormat::IdPart(const QString &user_id) const
{
    bool ok = false;
    const qint64 id = user_id.toLongLong(&ok, 10);
    if (!ok || id < 0)
        throw Exception("The user id \"" + Exception::Excerpt(user_id) +
                        "\" is not a whole number, so no card number can be made of it.");
    // Pads but never cuts: at width 3, 45 becomes "045" and 1234 stays whole.
    return QString::number(id).rightJustified(Fcard_len_id, '0');
}

QString TCardFormat::SubIdPart(int subId) const
{
    return QString::number(subId).rightJustified(Fcard_len_subid, '0');
}

qint64 TCardFormat::Number(const QString &digits)
{
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok, 10);
    // AllDigits also refuses a sign, which toLongLong would accept; ok is false when the digits
    // overflow 64 bits.
    if (digits.isEmpty() || !AllDigits(digits) || !ok || number >= TRDW125Frame::CardNumberLimit)
        throw Exception(
            "The card number " + Exception::Excerpt(digits) + " does not fit on the card: it takes at most " +
            QString::number(TRDW125Frame::CardNumberLimit - 1) + ". Use a card format with fewer digits.");
    return number;
}
