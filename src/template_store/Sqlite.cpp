/*
 * Wraps SQLite's C interface in a connection and a statement that convert between QVariant and
 * SQLite's types and raise Exception on errors. A statement borrows the connection's handle,
 * compiles and binds in its constructor, and is then stepped with Next; Value reads the row Next
 * has just reached. Error codes pass through the connection's Failure, which remembers the last
 * one so that a caller can ask whether a lock was the cause.
 */
#include "template_store/Sqlite.h"

#include <sqlite3.h>

namespace {

// SQLITE_STATIC hands out the bytes without a copy; they belong to the array given at registration
// and live until DeleteText.
void AnswerText(sqlite3_context *context, int, sqlite3_value **)
{
    const auto *text = static_cast<const QByteArray *>(sqlite3_user_data(context));
    sqlite3_result_text(context, text->constData(), int(text->size()), SQLITE_STATIC);
}

// SQLite calls this when the function is replaced, the connection closes or the registration
// itself fails, so DefineText must not delete the array too.
void DeleteText(void *text)
{
    delete static_cast<QByteArray *>(text);
}

QString TextOf(sqlite3_value *value)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                             sqlite3_value_bytes(value));
}

// SQL's LIKE folds only ASCII letters: this folds every script's, as the rest of the program does.
void AnswerContains(sqlite3_context *context, int, sqlite3_value **values)
{
    // Answers 1 or 0 even for NULL, where LIKE would give NULL. A NULL or empty second argument
    // counts as found.
    sqlite3_result_int(context, TextOf(values[0]).contains(TextOf(values[1]), Qt::CaseInsensitive));
}

} // namespace

TSqliteConnection::TSqliteConnection(const QString &path, TAccess access)
{
    // Read-only raises for a missing file; the other mode creates it.
    const int flags =
        access == TAccess::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &FHandle, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(FHandle, 1);
        return;
    }
    // SQLite hands out a handle even when the open fails; it carries the message.
    const Exception failure = FHandle ? Failure(rc) : Exception(QString::fromUtf8(sqlite3_errstr(rc)));
    // The message is copied into failure before the handle goes. The close is needed here because
    // the destructor does not run for a constructor that throws.
    sqlite3_close_v2(FHandle);
    throw failure;
}

TSqliteConnection::~TSqliteConnection()
{
    // Closing with a transaction still open rolls it back.
    sqlite3_close_v2(FHandle);
}

// Call it straight after the failing call: the handle's message describes its latest error. It
// returns the exception and leaves throwing to the caller.
Exception TSqliteConnection::Failure(int rc)
{
    FLastFailure = rc;
    return Exception(QString::fromUtf8(sqlite3_errmsg(FHandle)));
}

// Extended codes carry the primary one in the low byte: 517 & 0xFF is 5, SQLITE_BUSY. A later
// success does not reset the answer.
bool TSqliteConnection::LastFailureIsLock() const
{
    const int primary = FLastFailure & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Stops at the first failing statement; what ran before it stays unless the script opened a
// transaction.
void TSqliteConnection::Exec(const QByteArray &script)
{
    const int rc = sqlite3_exec(FHandle, script.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw Failure(sqlite3_extended_errcode(FHandle));
}

// Steps to the end because a statement may do its work over several steps; rows it returns are
// dropped.
void TSqliteConnection::Run(const char *sql, const QVariantList &values)
{
    TSqliteStatement statement(*this, sql, values);
    while (statement.Next()) {
    }
}

void TSqliteConnection::DefineText(const char *name, const QByteArray &utf8)
{
    // Takes no arguments and is deterministic, so SQLite may reuse one answer within a statement.
    // SQLite owns the new array from here on.
    const int rc = sqlite3_create_function_v2(FHandle, name, 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              new QByteArray(utf8), AnswerText, nullptr, nullptr, DeleteText);
    if (rc != SQLITE_OK)
        throw Failure(rc);
}

void TSqliteConnection::DefineContains(const char *name)
{
    const int rc = sqlite3_create_function_v2(FHandle, name, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                              AnswerContains, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw Failure(rc);
}

TSqliteStatement::TSqliteStatement(TSqliteConnection &connection, const char *sql, const QVariantList &values)
    : FConnection(connection)
{
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(FConnection.FHandle, sql, -1, &statement, nullptr);
    // Owned before the check, so the handle is finalized even when binding raises later in this
    // constructor.
    FStatement.reset(statement);
    if (rc != SQLITE_OK)
        throw FConnection.Failure(rc);
    // SQLite numbers parameters from 1, so values[0] goes to the first one.
    for (int i = 0; i < values.size(); ++i)
        Bind(i + 1, values[i]);
}

void TSqliteStatement::TFinalizer::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

// The QVariant's type picks the storage type; types not listed raise instead of being stored in
// some converted form. SQLITE_TRANSIENT makes SQLite copy the text, since the local array dies
// before the statement runs.
void TSqliteStatement::Bind(int index, const QVariant &value)
{
    sqlite3_stmt *statement = FStatement.get();
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        rc = sqlite3_bind_null(statement, index);
        break;
    case QMetaType::QString: {
        const QByteArray text = value.toString().toUtf8();
        // A null array's data pointer may be null, which SQLite would take for NULL.
        rc = sqlite3_bind_text(statement, index, text.isNull() ? "" : text.constData(), int(text.size()),
                               SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        rc = sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        rc = sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    default:
        throw Exception(QStringLiteral("A value of type %1 cannot be stored in the database.")
                            .arg(QString::fromLatin1(value.typeName())));
    }
    if (rc != SQLITE_OK)
        throw FConnection.Failure(rc);
}

// True means a row is ready for Value, false that the statement has finished.
bool TSqliteStatement::Next()
{
    const int rc = sqlite3_step(FStatement.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw FConnection.Failure(rc);
}

int TSqliteStatement::Columns() const
{
    return sqlite3_column_count(FStatement.get());
}

// Goes by the type stored in this row, not the column's declared one, so one column can give
// different types. NULL comes back as an invalid QVariant, and text and blobs are copied, so they
// outlive the next step.
QVariant TSqliteStatement::Value(int column) const
{
    switch (sqlite3_column_type(FStatement.get(), column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(FStatement.get(), column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(FStatement.get(), column);
    case SQLITE_TEXT: {
        // The text pointer first, then its length, as SQLite asks.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(FStatement.get(), column));
        return QString::fromUtf8(text, sqlite3_column_bytes(FStatement.get(), column));
    }
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(FStatement.get(), column));
        return QByteArray(bytes, sqlite3_column_bytes(FStatement.get(), column));
    }
    default:
        return {};
    }
}
