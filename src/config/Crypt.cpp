/*
 * Turns text into key characters hidden among random filler, and back. Each 16-bit character
 * becomes two digits, low then high, each written as the key character at that position, and the
 * key turns one place after each digit; the decoder must turn it in the same rhythm. Filler comes
 * from characters outside the key, so decoding starts by dropping everything the key does not
 * hold. The stored-password pair sits on top of this and sends text with codes of 256 or more
 * through UTF-8 first.
 */
#include "config/Crypt.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"

#include <QStringDecoder>

#include <algorithm>
#include <random>

namespace {

// Uniform in 0 .. n-1; 0 for n <= 0.
int Random(int n)
{
    static std::mt19937 generator{std::random_device{}()};
    if (n <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(generator);
}

// "ABCD" becomes "DABC". The key must not be empty; the callers check it with KeyIsValid first.
void RotateRight(QString &key)
{
    key.prepend(key.back());
    key.chop(1);
}

} // namespace

QString TCrypt::Alphabet()
{
    return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
}

QString TCrypt::DefaultPasswordSecurityString()
{
    return QStringLiteral("Kp4xZr9TbW2eLh6N");
}

QString TCrypt::PasswordSecurityStringKey()
{
    return QString::fromLatin1(Setting::PasswordSecurityString.Name);
}

QString TCrypt::PasswordSecurityString()
{
    const QString stored = TAPIRegistry::GetString(SettingsFolder, PasswordSecurityStringKey());
    if (stored.isEmpty())
        return DefaultPasswordSecurityString();
    if (!KeyIsValid(stored))
        throw Exception(
            "The setting \"" + PasswordSecurityStringKey() + "\" in " +
            TAPIRegistry::FolderLocation(SettingsFolder) +
            " is not a valid password key: it needs at least 16 different characters, each one of \"" +
            Alphabet() + "\". Correct it, or delete it to use the built-in key.");
    return stored;
}

bool TCrypt::KeyIsValid(const QString &SecurityString)
{
    if (SecurityString.size() < 16)
        return false;
    for (int i = 0; i < SecurityString.size(); ++i) {
        const QChar c = SecurityString[i];
        // A repeated character would have two positions, and the decoder's indexOf would find just
        // the first of them.
        if (SecurityString.indexOf(c, i + 1) >= 0 || !Alphabet().contains(c))
            return false;
    }
    return true;
}

QString TCrypt::EncodePWDEx(const QString &Data, const QString &SecurityString, int MinV, int MaxV)
{
    if (MaxV < MinV)
        std::swap(MinV, MaxV);
    MinV = std::max(MinV, 0);
    MaxV = std::min(MaxV, 100);
    if (!KeyIsValid(SecurityString))
        return QString();

    // A key that uses the whole alphabet leaves this pool empty, and the code then carries no
    // filler.
    QString pool;
    for (const QChar c : Alphabet())
        if (!SecurityString.contains(c))
            pool += c;

    // The high digit indexes the key, so the key length sets the highest code: 16 characters reach
    // 255 (255 >> 4 is 15), 20 reach 319.
    const int highLimit = SecurityString.size();
    QString code;
    QString key = SecurityString;
    for (const QChar c : Data) {
        const int unit = c.unicode();
        // Storing an empty or truncated password instead would lock the operator out unseen.
        if ((unit >> 4) >= highLimit)
            throw Exception(
                QString("The password holds the character \"%1\" (code %2), which cannot be stored. "
                        "Use characters with codes below %3.")
                    .arg(c)
                    .arg(unit)
                    .arg(16 * highLimit));
        // With the key "abcdefghijklmnop", "A" (65 = 4 * 16 + 1) gives key[1] = "b"; the turned
        // key "pabcdefghijklmno" then gives key[4] = "d".
        code += key[unit & 15];
        RotateRight(key);
        code += key[unit >> 4];
        RotateRight(key);
    }

    // Random excludes its upper end, so bounds 0 and 5 put 1 to 5 filler characters in front and 0
    // to 4 after each code character.
    QString result = MakeRNDString(pool, Random(MaxV - MinV) + MinV + 1);
    for (const QChar c : code) {
        result += c;
        result += MakeRNDString(pool, Random(MaxV - MinV) + MinV);
    }
    return result;
}

QString TCrypt::DecodeFailure()
{
    return QString(QChar(1));
}

QString TCrypt::DecodePWDEx(const QString &Data, const QString &SecurityString)
{
    if (!KeyIsValid(SecurityString))
        return DecodeFailure();
    QString kept;
    for (const QChar c : Data)
        if (SecurityString.contains(c))
            kept += c;
    // Two key characters make one text character, so an odd count means that something was lost or
    // added.
    if (kept.size() % 2 != 0)
        return DecodeFailure();

    QString text;
    QString key = SecurityString;
    for (int i = 0; i < kept.size(); i += 2) {
        const int low = key.indexOf(kept[i]);
        RotateRight(key);
        const int high = key.indexOf(kept[i + 1]);
        RotateRight(key);
        text += QChar(char16_t(low + 16 * high));
    }
    return text;
}

QString TCrypt::Utf8Marker()
{
    return QStringLiteral("~utf8~");
}

QString TCrypt::EncodeStoredPassword(const QString &Password, const QString &SecurityString)
{
    // EncodePWDEx answers an invalid key with an empty string, which must not be stored as the
    // password.
    if (!KeyIsValid(SecurityString))
        throw Exception("The password cannot be stored: the password key is not valid (it needs at least 16 "
                        "different characters, each one of \"" +
                        Alphabet() + "\").");
    const bool allBelow256 =
        std::all_of(Password.begin(), Password.end(), [](QChar c) { return c.unicode() < 256; });
    const QString stored = allBelow256 ? EncodePWDEx(Password, SecurityString, 0, 5)
                                       : Utf8Marker() + EncodePWDEx(QString::fromLatin1(Password.toUtf8()),
                                                                    SecurityString, 0, 5);
    // Text that UTF-8 cannot carry (a lone surrogate) would come back changed and lock the operator out.
    if (DecodeStoredPassword(stored, SecurityString) != Password)
        throw Exception("The password cannot be stored: it holds a character that is not valid text. "
                        "Type the password again.");
    return stored;
}

QString TCrypt::DecodeStoredPassword(const QString &Stored, const QString &SecurityString)
{
    if (!Stored.startsWith(Utf8Marker()))
        return DecodePWDEx(Stored, SecurityString);
    const QString bytes = DecodePWDEx(Stored.mid(Utf8Marker().size()), SecurityString);
    // Damaged data under a key longer than 16 can decode to codes above 255, which are no bytes
    // and would be lost in toLatin1.
    if (bytes == DecodeFailure() ||
        std::any_of(bytes.begin(), bytes.end(), [](QChar c) { return c.unicode() > 255; }))
        return DecodeFailure();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes.toLatin1());
    return utf8.hasError() ? DecodeFailure() : text;
}

QString TCrypt::MakeRNDString(const QString &Chars, int Count)
{
    QString remaining = Chars;
    QString result;
    for (int n = 0; n < Count && !remaining.isEmpty(); ++n) {
        // Random stays below the remaining size, so p is a valid index; removing the picked
        // character rules out repeats.
        const int p = remaining.size() - 1 - Random(remaining.size());
        result += remaining[p];
        remaining.remove(p, 1);
    }
    return result;
}
