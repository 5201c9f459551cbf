#pragma once

#include <QString>

// Scrambles passwords for the settings store so they are never kept in the clear:
// the code characters come from a key, mixed with random filler from the rest of
// the alphabet. This hides passwords from casual reading; it is not a cipher.
class TCrypt
{
public:
    // 64 distinct printable characters; keys and filler are drawn from it.
    static QString Alphabet();
    // The key used when the setting is absent.
    static QString DefaultPasswordSecurityString();
    // The setting that holds this installation's key.
    static QString PasswordSecurityStringKey();

    // The key of this installation: the setting, or the built-in key when it is
    // missing. Throws Exception when the stored key breaks the key rules.
    static QString PasswordSecurityString();

    // At least 16 characters, all from the alphabet, none repeated.
    static bool KeyIsValid(const QString &SecurityString);

    // Empty when the key is invalid. Throws Exception for a character the key
    // cannot express (code 16 x key length or above).
    static QString EncodePWDEx(const QString &Data, const QString &SecurityString, int MinV, int MaxV);
    // The text; empty when no key character is present; DecodeFailure() when the
    // key is invalid or the data is corrupt.
    static QString DecodePWDEx(const QString &Data, const QString &SecurityString);
    static QString DecodeFailure();

    // A password as the settings keep it, with the program's filler bounds 0 and 5.
    // Characters all below 256: the codec's own form, which earlier versions read.
    // Any other: Utf8Marker() followed by the codec form of its UTF-8 bytes. Throws
    // Exception for an invalid key or a text that would not read back the same.
    static QString EncodeStoredPassword(const QString &Password, const QString &SecurityString);
    // Either form back; DecodeFailure() for damaged data or an invalid key.
    static QString DecodeStoredPassword(const QString &Stored, const QString &SecurityString);
    // Starts with a character outside the alphabet, so the codec's own form never does.
    static QString Utf8Marker();

    // Count characters drawn at random from Chars, none twice (fewer when Chars runs out).
    static QString MakeRNDString(const QString &Chars, int Count);
};
