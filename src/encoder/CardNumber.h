#pragma once

#include <QString>
#include <QtGlobal>

// A card format such as "12XXXY": a header of digits, a run of X for the user id
// and a run of Y for the sub-id. The card number is the digits of the header, the
// id and the sub-id one after the other, each part padded with zeros to its run.
class TCardFormat
{
public:
    // Throws Exception for a pattern without an "X", without a "Y" after it, or
    // with a header that is not made of digits.
    explicit TCardFormat(const QString &pattern);

    const QString &Header() const { return FHeader; }
    int card_len_id() const { return Fcard_len_id; }
    int card_len_subid() const { return Fcard_len_subid; }

    // The zero-padded id part; a longer id stays whole. Throws Exception when the
    // user id is not a whole number.
    QString IdPart(const QString &user_id) const;
    QString SubIdPart(int subId) const;
    // The card number of these digits; throws Exception when they are not all
    // digits or make a number that does not fit the card's 40 bits.
    static qint64 Number(const QString &digits);

private:
    QString FHeader;
    int Fcard_len_id = 0;
    int Fcard_len_subid = 0;
};
