/*
 * Talks to a BioStar 2 server: its calls build a JSON body or a query, send it through FClient,
 * and load the answer into records or hand it back. The usual path runs from Guarded() through
 * Send(), which adds the session id that Login() stored, to ParseObject() and ReadResponse(),
 * which sets response.ok. The parsed answer lives in the shared FAnswer, so an object that a call
 * returns is good only until the next answer is parsed. Failures on the way are thrown as
 * Exception, while a refusal by the server is usually left for the caller to see in response.ok.
 */
#include "server_api/BS2_API.h"

#include "base/DiagnosticLog.h"
#include "base/Exception.h"
#include "server_api/BS2_JSON.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>

using simdjson::dom::element;
using simdjson::dom::object;
using Json = nlohmann::ordered_json;

namespace {

const QString LineBreak = QStringLiteral("\r\n");
// Whole answers quoted in a message are cut longer than single values.
constexpr qsizetype AnswerExcerptLength = 200;

QString AnswerExcerpt(object answer)
{
    return Exception::Excerpt(simdjson::minify(answer), AnswerExcerptLength);
}

// The text of the failure being handled, whatever its type.
QString FailureText()
{
    // The bare throw raises the current exception again so that its type can be sorted out here.
    // This works only while a catch block is running, as in Guarded(); with no exception in flight
    // it would end the program.
    try {
        throw;
    } catch (const Exception &failure) {
        return failure.Message();
    } catch (const std::exception &failure) {
        return QString::fromLocal8Bit(failure.what());
    } catch (...) {
        return QStringLiteral("An unknown failure happened while talking to the server; try again.");
    }
}

// Runs an operation; any failure leaves it as an Exception with the same text,
// plus the operation's context when it adds one.
template <typename Operation>
auto Guarded(Operation &&operation, const std::function<QString(const QString &)> &withContext = nullptr)
    -> decltype(operation())
{
    try {
        return operation();
    } catch (...) {
        // The context function runs after the failure, so it can quote variables that the
        // operation had filled by then, such as the request body. Whatever type was thrown leaves
        // as a plain Exception; nested guards therefore pass the text on, and each adds its own
        // context if it has one.
        const QString message = FailureText();
        throw Exception(withContext ? withContext(message) : message);
    }
}

std::string Utf8(const QString &text)
{
    return text.toStdString();
}

QByteArray JsonText(const Json &json)
{
    // Written on one line. Bytes that are not valid UTF-8 are replaced instead of making dump()
    // throw, so a damaged text cannot stop a request or the building of an error message.
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// For members an answer cannot do without; where a member may be missing, callers use
// TJSONPath::Find and test the result. The element returned points into the parsed answer and
// lasts no longer than that does.
element Required(object answer, std::string_view path)
{
    if (const std::optional<element> value = TJSONPath::Find(answer, path))
        return *value;
    throw Exception(QStringLiteral("The server's answer has no \"%1\"; check that the server is a "
                                   "BioStar 2 server of a supported version.")
                        .arg(TJSONPath::FromUtf8(path)));
}

QDateTime UtcDate(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

// A date the record does not hold counts as the earliest.
int YearOf(const QDateTime &date)
{
    return date.isValid() ? date.date().year() : 0;
}

// Changes the caller's record, not a copy. A start in 1999 becomes 2001-01-01 00:00, and so does a
// missing one, whose year counts as 0. An expiry in 2045 becomes 2030-12-31 23:59 when alsoLatest
// is set, as PutUserBody() does, and is kept when it is not, as in addUser().
void ClampDates(TUser &usr, bool alsoLatest)
{
    if (YearOf(usr.StartDatetime()) < 2001)
        usr.SetStartDatetime(UtcDate(2001, 1, 1, 0, 0));
    else if (alsoLatest && YearOf(usr.StartDatetime()) > 2030)
        usr.SetStartDatetime(UtcDate(2030, 12, 31, 0, 0));
    if (YearOf(usr.ExpiryDatetime()) < 2001)
        usr.SetExpiryDatetime(UtcDate(2001, 1, 1, 23, 59));
    else if (alsoLatest && YearOf(usr.ExpiryDatetime()) > 2030)
        usr.SetExpiryDatetime(UtcDate(2030, 12, 31, 23, 59));
}

// Writes the cleaned texts back into the record, so after a store the caller's user holds what was
// sent and not what was typed.
void CleanUserTexts(TUser &usr)
{
    usr.SetName(TDM_BS2API::FieldName_AllowedCharacters(usr.Name()));
    usr.SetPhoneNumber(TDM_BS2API::FieldPhone_AllowedCharacters(usr.PhoneNumber()));
    usr.SetEmail(TDM_BS2API::FieldEMail_AllowedCharacters(usr.Email()));
}

// An id that goes out as a bare JSON number.
std::optional<qlonglong> WholeNumber(const QString &text)
{
    // Base 10 is given so that a text such as "0x1F" is refused and "010" is ten. Blanks around
    // the digits are allowed; an empty text or a number beyond 64 bits gives nothing.
    bool isNumber = false;
    const qlonglong number = text.trimmed().toLongLong(&isNumber, 10);
    return isNumber ? std::optional<qlonglong>(number) : std::nullopt;
}

// The group id goes out as a bare number, so it has to be one.
Json GroupIdObject(const TUser &usr)
{
    // The user must have a UserGroup object, as it is used here without a test for null. An id of
    // "12" leads to {"id":12}, without quotes around the number.
    const std::optional<qlonglong> id = WholeNumber(usr.UserGroup->Id());
    if (!id)
        throw Exception(QStringLiteral("The user's group id \"%1\" is not a number; give the user a group "
                                       "before storing it.")
                            .arg(Exception::Excerpt(usr.UserGroup->Id())));
    Json group = Json::object();
    group["id"] = *id;
    return group;
}

// Characters are replaced one by one, without joining neighbours: with a space as replacement
// "a::b" becomes "a", two spaces, "b". An empty replacement removes them.
QString ReplaceCharacters(const QString &srcStr, QStringView characters, const QString &replacement)
{
    QString result;
    result.reserve(srcStr.size());
    for (const QChar c : srcStr)
        if (characters.contains(c))
            result += replacement;
        else
            result += c;
    return result;
}

// Folds the letters A to Z and nothing else, so the result does not depend on the locale: "Badge"
// equals "BADGE", but an accented capital differs from its small letter.
bool EqualIgnoringAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        const auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c; };
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

} // namespace

// FClient is given the manager made just before it, so FOwnManager has to be declared ahead of
// FClient in the class: members are initialised in the order of declaration, not of this list.
TDM_BS2API::TDM_BS2API(QObject *owner)
    : QObject(owner), FOwnManager(std::make_unique<QNetworkAccessManager>()), FClient(FOwnManager.get())
{
    static const simdjson::padded_string emptyText(std::string_view("{}"));
    // The empty object points into FEmptyParser's own document, so that parser must stay alive and
    // parse nothing else. Being apart from FAnswer, the object stays valid however many answers
    // are parsed later.
    FEmptyObject = FEmptyParser.parse(emptyText).get_object().value();
}

TDM_BS2API::~TDM_BS2API() = default;

void TDM_BS2API::SetNetworkAccessManager(QNetworkAccessManager *manager)
{
    // A null manager brings back the object's own one, so the client is left with a manager to
    // work with in either case.
    FClient.SetNetworkAccessManager(manager ? manager : FOwnManager.get());
}

void TDM_BS2API::SetTransferTimeout(int seconds)
{
    FClient.SetTransferTimeout(seconds);
}

int TDM_BS2API::TransferTimeout() const
{
    return FClient.TransferTimeout();
}

void TDM_BS2API::SetRequestTimeLimit(int seconds)
{
    FClient.SetRequestTimeLimit(seconds);
}

int TDM_BS2API::RequestTimeLimit() const
{
    return FClient.RequestTimeLimit();
}

void TDM_BS2API::SetProgressHandler(TRESTClient::TProgressHandler handler)
{
    FClient.SetProgressHandler(std::move(handler));
}

void TDM_BS2API::SetInputAdmission(TRESTClient::TInputAdmission admission)
{
    FClient.SetInputAdmission(std::move(admission));
}

void TDM_BS2API::CancelRequest()
{
    FClient.Cancel();
}

bool TDM_BS2API::RequestWaiting() const
{
    return FClient.Waiting();
}

void TDM_BS2API::SetPinnedCertificate(const TPinnedCertificate &pin)
{
    FClient.SetPinnedCertificate(pin);
}

const std::optional<TUntrustedCertificate> &TDM_BS2API::UntrustedCertificate() const
{
    return FClient.UntrustedCertificate();
}

// FClient is changed either for an empty path, which takes the extra certificates away, or after
// the file has been read and understood. When this throws, the certificates set before are still
// in force.
void TDM_BS2API::SetCACertificateFile(const QString &path)
{
    if (path.isEmpty()) {
        FClient.SetExtraCACertificates({});
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The CA certificate file \"%1\" cannot be read (%2); check the path "
                                       "in the settings.")
                            .arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    // PEM is tried first because one PEM file can hold several certificates. Data in another form
    // yields an empty list and not an error, which is what leads on to the DER attempt.
    QList<QSslCertificate> certificates = QSslCertificate::fromData(data, QSsl::Pem);
    if (certificates.isEmpty())
        certificates = QSslCertificate::fromData(data, QSsl::Der);
    if (certificates.isEmpty())
        throw Exception(QStringLiteral("The CA certificate file \"%1\" holds no certificate in PEM or DER "
                                       "form; choose the server's authority certificate.")
                            .arg(path));
    FClient.SetExtraCACertificates(certificates);
}

void TDM_BS2API::SetMaxAnswerBytes(qint64 bytes)
{
    FClient.SetMaxAnswerBytes(bytes);
}

// ---- Request pattern ----

QString TDM_BS2API::Address(const QString &path, TBase base) const
{
    // Path and base are simply joined. The base ends in a slash ("/api/" or "/tna/" when Login()
    // built it from host and port), so paths are given without one in front: "login" becomes
    // ".../api/login".
    return (base == TBase::Api ? url : url_ta) + path;
}

TRESTClient::TAnswer TDM_BS2API::Send(const QByteArray &method, const QString &address,
                                      const QByteArray &body, bool withSession)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Login() passes false here, since its answer is what brings the session id.
    if (withSession)
        headers.append({QByteArrayLiteral("bs-session-id"), bs_session_id.toUtf8()});
    return FClient.Execute(method, address, headers, body);
}

object TDM_BS2API::ParseObject()
{
    const QByteArray &body = FClient.Body();
    // Passing true tells the parser that it may read a little past the end of the text without
    // copying it first. The client's body therefore has to carry simdjson's padding behind its
    // last byte.
    const object answer = ParseObject(std::string_view(body.constData(), size_t(body.size())), true);
    FClient.ReleaseBody(); // the answer holds its own copy of every text
    return answer;
}

// Every answer is parsed into the one FAnswer, which overwrites the answer before it: objects,
// arrays and elements taken from that one must not be used afterwards. Anything needed across two
// requests has to be copied out first. With padded false the parser makes its own padded copy, so
// any text will do.
object TDM_BS2API::ParseObject(std::string_view body, bool padded)
{
    // The document is kept unless it is more than eight times as large as the new text. If it had
    // grown to 80 MB, an answer of 10 MB would reuse it and a smaller one would give it back,
    // provided 80 MB is above LargeAnswerBytes.
    const size_t length = body.size();
    // A long list leaves large buffers behind: give them back once answers are small again.
    if (FAnswer.capacity() > LargeAnswerBytes && FAnswer.capacity() > 8 * length)
        FAnswer = simdjson::dom::document();
    element root;
    const simdjson::error_code error =
        FParser.parse_into_document(FAnswer, reinterpret_cast<const uint8_t *>(body.data()), length, !padded)
            .get(root);
    // The parser's working buffers are not needed to read the answer; after a long one they
    // would double the memory that the records are built in.
    if (FParser.capacity() > LargeAnswerBytes)
        FParser = simdjson::dom::parser();
    // Taken before the checks because both messages below quote it. The cut is at 120 bytes, not
    // characters, so a character of several bytes at the edge may show as a replacement sign.
    const QString beginning = QString::fromUtf8(body.data(), qsizetype(std::min<size_t>(length, 120)));
    if (error != simdjson::SUCCESS)
        throw Exception(QStringLiteral("The server's answer is not readable JSON (%1). It begins: \"%2\". "
                                       "Check that the address points to the BioStar 2 API.")
                            .arg(QString::fromUtf8(simdjson::error_message(error)), beginning));
    object answer;
    // An array or a bare value is valid JSON too, but the readers of an answer look up members by
    // name, so it is refused here once for all of them.
    if (root.get_object().get(answer) != simdjson::SUCCESS)
        throw Exception(QStringLiteral("The server's answer is not a JSON object but \"%1\". Check that the "
                                       "address points to the BioStar 2 API.")
                            .arg(beginning));
    return answer;
}

// Drops what Send() returns and keeps the body alone. Login() calls Send() itself because it also
// needs a header of the answer.
object TDM_BS2API::SendForObject(const QByteArray &method, const QString &address, const QByteArray &body)
{
    Send(method, address, body);
    return ParseObject();
}

QString TDM_BS2API::Encoded(const QString &value)
{
    // Everything but letters, digits and "-._~" is escaped. An id "a/b" becomes "a%2Fb" and stays
    // one part of the path, and "&" in a value cannot begin another query parameter.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

object TDM_BS2API::EmptyObject()
{
    return FEmptyObject;
}

// ---- Session ----

object TDM_BS2API::Login(TResponse &response, bool isHTTPS, const QString &t_ip, const QString &t_port,
                         const QString &t_login_id, const QString &t_password, const QString &t_ta_port)
{
    const QString scheme = isHTTPS ? QStringLiteral("https") : QStringLiteral("http");
    // Both services share the scheme and the host and differ in port and path. The host goes in as
    // given, so an IPv6 address has to come with its square brackets.
    const QString host = scheme + QStringLiteral("://") + t_ip + QLatin1Char(':');
    return Login(response, host + t_port + QStringLiteral("/api/"), t_login_id, t_password,
                 host + t_ta_port + QStringLiteral("/tna/"));
}

// Stores the address and the credentials before trying them, and they stay stored if the login
// fails; Login(response) can repeat the login from them. Unlike that one, this overload turns a
// refusal into an exception, so a normal return means that the server accepted the login.
object TDM_BS2API::Login(TResponse &response, const QString &t_url, const QString &t_login_id,
                         const QString &t_password, const QString &t_url_ta)
{
    return Guarded([&] {
        url = t_url;
        login_id = t_login_id;
        password = t_password;
        url_ta = t_url_ta;
        // Registered with the diagnostic log before the request that carries the password is
        // built.
        TDiagnosticLog::AddSecret(password);
        const object answer = Login(response);
        if (!response.ok)
            throw Exception(QStringLiteral("Invalid Login"));
        return answer;
    });
}

object TDM_BS2API::Login(TResponse &response)
{
    return Guarded([&] {
        Json body;
        body["User"]["login_id"] = Utf8(login_id);
        body["User"]["password"] = Utf8(password);
        const TRESTClient::TAnswer answer =
            Send("POST", Address(QStringLiteral("login")), JsonText(body), false);
        // The session id comes in a header, not in the JSON. It replaces the earlier id before the
        // body is read, so a login that the server refuses, or whose answer cannot be parsed, has
        // already given up the old session.
        bs_session_id = QString::fromUtf8(answer.Header("bs-session-id"));
        TDiagnosticLog::AddSecret(bs_session_id);
        const object result = ParseObject();
        ReadResponse(response, result);
        return result;
    });
}

object TDM_BS2API::Logout(TResponse &response)
{
    return Guarded([&] {
        const object answer = SendForObject("POST", Address(QStringLiteral("logout")));
        // Reached once the server has sent a readable answer, and then the id is dropped whatever
        // response code that answer holds. If sending or parsing fails, the id is kept and
        // HasSession() stays true.
        bs_session_id.clear();
        ReadResponse(response, answer);
        return answer;
    });
}

bool TDM_BS2API::HasSession() const
{
    return !bs_session_id.isEmpty();
}

// Forgets the ids of both services on this side alone; no request is sent, so it also works when
// the server cannot be reached.
void TDM_BS2API::DropSession()
{
    bs_session_id.clear();
    bs_ta_session_id.clear();
}

QString TDM_BS2API::Get(const QString &_url)
{
    // Takes a whole address, not a path below the API base, and returns the body as text without
    // parsing it or looking at its response code. As FAnswer is not touched, an object from an
    // earlier call stays valid.
    return Guarded([&] {
        Send("GET", _url, QByteArray());
        return QString::fromUtf8(FClient.Body());
    });
}

QString TDM_BS2API::Post(const QString &_url, const QString &_body)
{
    return Guarded([&] {
        Send("POST", _url, _body.toUtf8());
        return QString::fromUtf8(FClient.Body());
    });
}

void TDM_BS2API::ReadResponse(TResponse &response, object answer)
{
    // Both flags are cleared first, so an answer without a "Response" object, or without a code in
    // it, counts as refused. The code and message fields are not cleared: they keep what an
    // earlier call left there when the answer brings none.
    response.ok = false;
    response.ta_ok = false;
    for (const auto member : answer) {
        if (member.key != "Response")
            continue;
        object envelope;
        if (member.value.get_object().get(envelope) == simdjson::SUCCESS) {
            for (const auto field : envelope) {
                if (field.key == "code") {
                    response.code = TJSONPath::Text(field.value, "Response.code");
                    // The code is compared as text, and "0" alone means success.
                    response.ok = response.code == QLatin1String("0");
                } else if (field.key == "message") {
                    response.message = TJSONPath::Text(field.value, "Response.message");
                }
            }
        }
        break;
    }
}

QString TDM_BS2API::FieldName_AllowedCharacters(const QString &srcStr)
{
    // Each of these becomes a space so that the words around it stay apart: "a.b" is sent as "a
    // b".
    return ReplaceCharacters(srcStr, u".'\"|\\/*?:\t", QStringLiteral(" "));
}

QString TDM_BS2API::FieldEMail_AllowedCharacters(const QString &srcStr)
{
    // Here the characters are removed, since a space would break an address. The dot is kept,
    // unlike in names, while a plus sign goes: "a+b" becomes "ab".
    return ReplaceCharacters(srcStr, u"+'\"|\\/*?:\t", QString());
}

// Keeps a list of allowed characters where the two filters above have a list of forbidden ones:
// "+34 (93) 12" becomes "+349312". A text without digits or plus signs ends up empty.
QString TDM_BS2API::FieldPhone_AllowedCharacters(const QString &srcStr)
{
    QString result;
    for (const QChar c : srcStr)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+'))
            result += c;
    return result;
}

// ---- Users ----

void TDM_BS2API::AppendCountedUsers(TUsers &usrs, object answer)
{
    // The total is looked at first, so an answer that counts no users may leave out its rows. With
    // a total above 0 the rows are required, and an answer without them is a failure.
    if (TJSONPath::Int32(Required(answer, "UserCollection.total"), "UserCollection.total") > 0)
        usrs.AppendRows(TJSONPath::Array(Required(answer, "UserCollection.rows"), "UserCollection.rows"));
}

QByteArray TDM_BS2API::UserSearchBody(const QString &search_text)
{
    // The members go out in the order they are set, as Json is the ordered kind. A search for
    // "ann" gives {"limit":0,"search_text":"ann","user_group_id":"1","order_by":"name:false"}.
    Json body;
    body["limit"] = 0;
    body["search_text"] = Utf8(search_text);
    body["user_group_id"] = "1";
    body["order_by"] = "name:false";
    return JsonText(body);
}

QString TDM_BS2API::GroupUsersPath(int group_id, const QString &order_by)
{
    // Group 5 ordered by "name:false" gives users?limit=0&group_id=5&order_by=name%3Afalse. An
    // empty order leaves the last parameter out.
    QString path = QStringLiteral("users?limit=0&group_id=") + QString::number(group_id);
    if (!order_by.isEmpty())
        path += QStringLiteral("&order_by=") + Encoded(order_by);
    return path;
}

object TDM_BS2API::FetchUsers(TResponse &response, const QByteArray &method, const QString &path,
                              const QByteArray &body, const std::function<void(object)> &append)
{
    Send(method, Address(path), body);
    // A long list takes long to read: the window keeps painting meanwhile.
    object answer;
    // The work captures the local variables by reference and the line after it reads them, so this
    // relies on RunAside() returning only when the work is finished. Rows are appended for an
    // accepted answer alone.
    FClient.RunAside([&] {
        answer = ParseObject();
        ReadResponse(response, answer);
        if (response.ok)
            append(answer);
    });
    // A refused request gives the caller an object without members; the reason is in response.
    return response.ok ? answer : EmptyObject();
}

// Returns the answer as it came, even a refused one, and builds no records. getUsersList() with
// the same search text fills a TUsers and returns an empty object on refusal.
object TDM_BS2API::getUsers(TResponse &response, const QString &search_text)
{
    return Guarded([&] {
        const object answer =
            SendForObject("POST", Address(QStringLiteral("v2/users/search")), UserSearchBody(search_text));
        ReadResponse(response, answer);
        return answer;
    });
}

object TDM_BS2API::getUsersList(TResponse &response, TUsers &usrs, const QString &search_text)
{
    return Guarded([&] {
        return FetchUsers(response, "POST", QStringLiteral("v2/users/search"), UserSearchBody(search_text),
                          [&](object answer) {
                              // The rows are required whatever the total says, so an accepted
                              // answer without "rows" is a failure here. The list by group goes by
                              // the total instead.
                              usrs.AppendRows(TJSONPath::Array(Required(answer, "UserCollection.rows"),
                                                               "UserCollection.rows"));
                          });
    });
}

object TDM_BS2API::getUsers(TResponse &response, int group_id, const QString &order_by)
{
    return Guarded([&] {
        const object answer = SendForObject("GET", Address(GroupUsersPath(group_id, order_by)));
        ReadResponse(response, answer);
        return answer;
    });
}

object TDM_BS2API::getUsersList(TResponse &response, TUsers &usrs, int group_id, const QString &order_by)
{
    return Guarded(
        [&] {
            Send("GET", Address(GroupUsersPath(group_id, order_by)), QByteArray());
            // A long list takes long to read: the window keeps painting meanwhile.
            object answer;
            // Reading appends to usrs while RunAside() is at work, so usrs must not be used by
            // anything else until it returns.
            FClient.RunAside([&] { answer = ReadUserList(response, usrs); });
            return answer;
        },
        [](const QString &message) { return QStringLiteral("1") + message; });
}

object TDM_BS2API::ReadUserList(TResponse &response, TUsers &usrs)
{
    // First the way that avoids parsing the long list as one document. It leaves the body in place
    // in case it gives up, so the body is released here once it has succeeded; on the other way
    // ParseObject() does that.
    if (const std::optional<object> answer = ReadUserListInPieces(response, usrs)) {
        FClient.ReleaseBody();
        return *answer;
    }
    // Any other form, or rows that fail: the whole document, which says what is wrong.
    const object answer = ParseObject();
    ReadResponse(response, answer);
    // Nothing is appended for a refused answer, and the caller gets the empty object just as from
    // the reading in pieces.
    if (!response.ok)
        return EmptyObject();
    AppendCountedUsers(usrs, answer);
    return answer;
}

std::optional<object> TDM_BS2API::ReadUserListInPieces(TResponse &response, TUsers &usrs)
{
    // Splits the body into a small frame and the text of the rows. The frame goes through the JSON
    // parser, while the rows go to AppendRowsText() as text, so they never stand in FAnswer as a
    // parsed tree. Nothing as the result means that the caller should read the whole document; the
    // body is still there for it.
    const QByteArray &body = FClient.Body();
    const std::string_view text(body.constData(), size_t(body.size()));
    const std::optional<std::pair<size_t, size_t>> rows = RowsBrackets(text);
    if (!rows)
        return std::nullopt;
    // Rebuilds the body with other contents between the brackets. In {"rows":[1,2]} they stand at
    // 8 and 12: the first 9 characters, the new contents and everything from 12 on are joined, so
    // an empty insert gives {"rows":[]}.
    const auto withRows = [&](std::string_view inside) {
        return std::string(text.substr(0, rows->first + 1)).append(inside).append(text.substr(rows->second));
    };
    try {
        // Only when these brackets hold the list's rows does a null put between them land there.
        const std::optional<element> probed =
            TJSONPath::Find(ParseObject(withRows("null"), false), "UserCollection.rows");
        // The null has to be the single element of UserCollection.rows. If the "rows" that was
        // found belongs to some other member, it lands elsewhere and the test sends the caller to
        // the whole document.
        simdjson::dom::array probe;
        if (!probed || probed->get_array().get(probe) != simdjson::SUCCESS || probe.size() != 1 ||
            !probe.at(0).is_null())
            return std::nullopt;
        // This second parse overwrites the one with the null, so nothing from the probe may be
        // used below. The object returned to the caller therefore has an empty "rows"; the users
        // themselves are in usrs.
        const object answer = ParseObject(withRows(std::string_view()), false);
        ReadResponse(response, answer);
        // A refusal is a complete result, not a reason to try the other way, so it returns an
        // object and not nothing.
        if (!response.ok)
            return EmptyObject();
        // With a total of 0 the rows text is not looked at. Otherwise it is passed without its
        // brackets: for brackets at 8 and 12 that is 3 characters from 9 on. If AppendRowsText()
        // returns false, the whole list is read again, so the code counts on it having left usrs
        // as it was.
        if (TJSONPath::Int32(Required(answer, "UserCollection.total"), "UserCollection.total") <= 0 ||
            usrs.AppendRowsText(text.substr(rows->first + 1, rows->second - rows->first - 1)))
            return answer;
    } catch (const Exception &) {
    }
    // Reached when the rows text was not accepted or an Exception was caught. The exception's text
    // is dropped because reading the whole document will meet the trouble again and report it.
    return std::nullopt;
}

// Searches the raw text without parsing it, so what it returns is a guess that
// ReadUserListInPieces() goes on to test. Just the first "rows" in quotes is considered; if no
// colon and opening bracket follow it, there is no result.
std::optional<std::pair<size_t, size_t>> TDM_BS2API::RowsBrackets(std::string_view text)
{
    const auto skipSpace = [&](size_t at) {
        // The cast is needed because isspace() is undefined for negative values, which bytes of
        // UTF-8 text give where char is signed.
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        return at;
    };
    const size_t key = text.find("\"rows\"");
    if (key == std::string_view::npos)
        return std::nullopt;
    // 6 is the length of the key with both of its quotes.
    const size_t colon = skipSpace(key + 6);
    if (colon >= text.size() || text[colon] != ':')
        return std::nullopt;
    const size_t open = skipSpace(colon + 1);
    if (open >= text.size() || text[open] != '[')
        return std::nullopt;
    // The last bracket that closes a member's value; one in a text after the rows is passed over.
    for (size_t close = text.rfind(']'); close != std::string_view::npos && close > open;
         close = text.rfind(']', close - 1)) {
        // In "rows":[{"id":1}],"note":"[x]"} the last bracket is followed by a quote and passed
        // over; the one before it is followed by a comma and taken. The loop stops at the opening
        // bracket, so close - 1 cannot run below zero.
        const size_t next = skipSpace(close + 1);
        if (next < text.size() && (text[next] == '}' || text[next] == ','))
            return std::make_pair(open, close);
    }
    return std::nullopt;
}

object TDM_BS2API::getUsersParams(TResponse &response, const QString &parameters)
{
    return Guarded([&] {
        const object answer = SendForObject("GET", Address(QStringLiteral("users?") + parameters));
        ReadResponse(response, answer);
        return answer;
    });
}

object TDM_BS2API::getUsersParamsList(TResponse &response, TUsers &usrs, const QString &parameters)
{
    // Kept outside the operation so that the failure text can quote the answer. It stays empty
    // when the request or its parsing failed, as nothing was assigned then.
    std::optional<object> answer;
    return Guarded(
        [&] {
            answer = getUsersParams(response, parameters);
            if (!response.ok)
                return EmptyObject();
            // An accepted answer without a "UserCollection" is taken as no users; one that has it
            // must also have its total.
            if (TJSONPath::Find(*answer, "UserCollection"))
                AppendCountedUsers(usrs, *answer);
            return *answer;
        },
        [&](const QString &message) {
            const QString answerText = answer ? AnswerExcerpt(*answer) : QString();
            // The message has three parts, divided by line breaks: the address asked, an excerpt
            // of the answer (empty if there was none) and the failure itself.
            return Address(QStringLiteral("users?") + parameters) + LineBreak + answerText + LineBreak +
                   message;
        });
}

object TDM_BS2API::getUser(TResponse &response, TUser &usr, const QString &t_user_id)
{
    return Guarded([&] {
        const object answer = SendForObject("GET", Address(QStringLiteral("users/") + Encoded(t_user_id)));
        element user;
        // The record is loaded whenever the answer holds a "User", before the response code is
        // read. Without that member usr stays as it was, so callers have to look at response.ok.
        if (answer.at_key("User").get(user) == simdjson::SUCCESS)
            usr.Load(TJSONPath::Object(user, "User"), true);
        ReadResponse(response, answer);
        return answer;
    });
}

QString TDM_BS2API::getUser(const QString &t_user_id)
{
    return Guarded([&] {
        const object answer = SendForObject("GET", Address(QStringLiteral("users/") + Encoded(t_user_id)));
        element user;
        // There is no TResponse to report through, so a missing "User" is thrown, with the
        // beginning of the answer to show what came instead.
        if (answer.at_key("User").get(user) != simdjson::SUCCESS)
            throw Exception(QStringLiteral("ERROR: JSON->") + AnswerExcerpt(answer));
        return TJSONPath::ToJSON(user);
    });
}

// The elements in the vector point into FAnswer, so callers must be done with them before the next
// request. The response code is not read: an answer without the collection fails at its required
// total.
std::vector<element> TDM_BS2API::CustomFieldRows()
{
    const object answer = SendForObject("GET", Address(QStringLiteral("setting/custom_fields")));
    std::vector<element> rows;
    if (TJSONPath::Int32(Required(answer, "CustomFieldCollection.total"), "CustomFieldCollection.total") > 0)
        for (const element row :
             TJSONPath::Array(Required(answer, "CustomFieldCollection.rows"), "CustomFieldCollection.rows"))
            rows.push_back(row);
    return rows;
}

namespace {

QString RowText(element row, std::string_view member)
{
    // A row without the member gives an empty text, so one incomplete row does not fail the whole
    // list.
    const std::optional<element> value = TJSONPath::Find(row, member);
    return value ? TJSONPath::Text(*value, member) : QString();
}

} // namespace

bool TDM_BS2API::assignedCustomUserField(const QString &_cuf_name, QString &_cuf_id)
{
    return Guarded(
        [&] {
            for (const element row : CustomFieldRows()) {
                // The first field with this name wins, compared without regard to the case of A to
                // Z. When none matches the result is false and _cuf_id keeps the value the caller
                // gave it.
                if (EqualIgnoringAsciiCase(RowText(row, "name"), _cuf_name)) {
                    _cuf_id = RowText(row, "id");
                    return true;
                }
            }
            return false;
        },
        [](const QString &message) {
            return QStringLiteral("ERROR assginedCUF: Biostar2 - /api/setting/custom_fields -> ") + message;
        });
}

QString TDM_BS2API::getCustomUserFields_name_csv()
{
    // The names are joined without quoting, so getCustomUserFieldNames() is the one to use where a
    // name may itself hold a semicolon.
    return getCustomUserFieldNames().join(QLatin1Char(';'));
}

QStringList TDM_BS2API::getCustomUserFieldNames()
{
    return Guarded(
        [&] {
            QStringList names;
            for (const element row : CustomFieldRows())
                names.append(RowText(row, "name"));
            return names;
        },
        [](const QString &message) {
            return QStringLiteral("ERROR getCUF: Biostar2 - /api/setting/custom_fields -> ") + message;
        });
}

object TDM_BS2API::addUser(TResponse &response, TUser &usr, bool _endpoint)
{
    // Declared outside the operation so that a later failure can quote what was being sent.
    QByteArray body;
    return Guarded(
        [&] {
            // Both calls change usr, so they must come before the fields are copied into the JSON.
            // False leaves late dates alone: an expiry in 2045 is sent as it stands.
            ClampDates(usr, false);
            CleanUserTexts(usr);
            Json user;
            user["user_id"] = Utf8(usr.UserId());
            user["name"] = Utf8(usr.Name());
            // A blank email is left out altogether, while the other texts are sent even when they
            // are empty.
            if (!usr.Email().trimmed().isEmpty())
                user["email"] = Utf8(usr.Email());
            user["phone"] = Utf8(usr.PhoneNumber());
            user["user_group_id"] = GroupIdObject(usr);
            user["disabled"] = Utf8(usr.Disabled());
            user["start_datetime"] = Utf8(TJSONDate::UtcText(usr.StartDatetime()));
            user["expiry_datetime"] = Utf8(TJSONDate::UtcText(usr.ExpiryDatetime()));
            user["user_title"] = Utf8(usr.UserTitle());
            user["department"] = Utf8(usr.Department());
            // Two cards with the ids 31 and 32 become [{"id":"31"},{"id":"32"}]. These are the
            // cards' Id() values, sent as texts. A user without cards gets no "cards" member at
            // all.
            if (!usr.Cards.empty()) {
                Json cards = Json::array();
                for (const auto &card : usr.Cards)
                    cards.push_back(Json{{"id", Utf8(card->Id())}});
                user["cards"] = cards;
            }
            Json envelope;
            envelope["User"] = user;
            body = JsonText(envelope);
            const QString address = Address(QStringLiteral("users"));
            const object answer = SendForObject("POST", address, body);
            ReadResponse(response, answer);
            // On request the caller gets the method, the address and the body as sent. This is set
            // after the answer has been read, so a request that throws leaves response.endpoint
            // untouched.
            if (_endpoint)
                response.endpoint = QStringLiteral("POST ") + address + LineBreak + QString::fromUtf8(body);
            return answer;
        },
        [&](const QString &message) {
            // A failure before the body was built has no body to show.
            return body.isEmpty() ? message : QString::fromUtf8(body) + LineBreak + message;
        });
}

object TDM_BS2API::delUser(TResponse &response, const QString &user_id)
{
    return Guarded([&] {
        const object answer =
            SendForObject("DELETE", Address(QStringLiteral("users?id=") + Encoded(user_id)));
        ReadResponse(response, answer);
        return answer;
    });
}

QByteArray TDM_BS2API::PutUserBody(TUser &usr, const TUserChanges &changes)
{
    // Dates and texts are put in order whatever the flags say, so usr can change in fields that
    // are not sent. Late years are limited here as well, unlike in addUser().
    ClampDates(usr, true);
    CleanUserTexts(usr);
    // Starts as an object and not as Json's default null, so that without any flag the body is
    // {"User":{}}. With the name flag alone it is {"User":{"name":"..."}}; fields that are not
    // flagged do not appear.
    Json user = Json::object();
    if (changes.name)
        user["name"] = Utf8(usr.Name());
    // Sent even when blank, unlike in addUser().
    if (changes.email)
        user["email"] = Utf8(usr.Email());
    if (changes.phone)
        user["phone"] = Utf8(usr.PhoneNumber());
    if (changes.user_group_id)
        user["user_group_id"] = GroupIdObject(usr);
    if (changes.disabled)
        user["disabled"] = Utf8(usr.Disabled());
    if (changes.start_datetime)
        user["start_datetime"] = Utf8(TJSONDate::UtcText(usr.StartDatetime()));
    if (changes.expiry_datetime)
        user["expiry_datetime"] = Utf8(TJSONDate::UtcText(usr.ExpiryDatetime()));
    if (changes.user_title)
        user["user_title"] = Utf8(usr.UserTitle());
    if (changes.department)
        user["department"] = Utf8(usr.Department());
    Json envelope;
    envelope["User"] = user;
    return JsonText(envelope);
}

object TDM_BS2API::putUser(TResponse &response, TUser &usr, bool upg_name, bool upg_email, bool upg_phone,
                           bool upg_user_group_id, bool upg_disabled, bool upg_start_datetime,
                           bool upg_expiry_datetime, bool upg_user_title, bool upg_department)
{
    QByteArray body;
    return Guarded(
        [&] {
            // The flags fill TUserChanges by position. As all of them are bool, the compiler would
            // not notice two in the wrong place, so this order has to follow the struct's
            // declaration.
            body =
                PutUserBody(usr, {upg_name, upg_email, upg_phone, upg_user_group_id, upg_disabled,
                                  upg_start_datetime, upg_expiry_datetime, upg_user_title, upg_department});
            const object answer =
                SendForObject("PUT", Address(QStringLiteral("users/") + Encoded(usr.UserId())), body);
            ReadResponse(response, answer);
            return answer;
        },
        [&](const QString &message) {
            // The body comes last in square brackets, which stay empty when the failure happened
            // while it was being built.
            return message + QLatin1Char('[') + QString::fromUtf8(body) + QLatin1Char(']');
        });
}

object TDM_BS2API::putUser(TResponse &response, const QString &t_user_id, const QString &field,
                           const QString &value)
{
    Json body;
    // The value goes out as a JSON string whatever the field is, and neither it nor the field name
    // is checked or cleaned as in the overload that takes a TUser.
    body["User"][Utf8(field)] = Utf8(value);
    return putUser(response, t_user_id, QString::fromUtf8(JsonText(body)));
}

// The body is sent exactly as given, so it has to be the complete JSON text with its "User"
// envelope.
object TDM_BS2API::putUser(TResponse &response, const QString &t_user_id, const QString &body)
{
    return Guarded([&] {
        const object answer =
            SendForObject("PUT", Address(QStringLiteral("users/") + Encoded(t_user_id)), body.toUtf8());
        ReadResponse(response, answer);
        return answer;
    });
}

// ---- User groups ----

namespace {

// The "rows" of a collection member such as "UserGroupCollection": nothing when either is
// missing, a failure naming the member when either is of another kind.
std::optional<simdjson::dom::array> CollectionRows(object answer, std::string_view collection)
{
    element value;
    if (answer.at_key(collection).get(value) != simdjson::SUCCESS)
        return std::nullopt;
    const std::string rowsPath = std::string(collection) + ".rows";
    if (TJSONPath::Object(value, collection).at_key("rows").get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return TJSONPath::Array(value, rowsPath);
}

// Appends one record per row of the collection, each appended before it is loaded.
template <typename Record>
void AppendCollectionRows(std::vector<std::unique_ptr<Record>> &records, object answer,
                          std::string_view collection)
{
    const std::optional<simdjson::dom::array> rows = CollectionRows(answer, collection);
    if (!rows)
        return;
    for (const element row : *rows) {
        // As the record is in the list before Load() runs, a row that fails to load leaves its
        // unfinished record at the end, after the good ones.
        records.push_back(std::make_unique<Record>());
        records.back()->Load(TJSONPath::Object(row, collection));
    }
}

// A member the v2 resources send as a JSON number: nothing when it is of another kind, a
// failure naming the member when it is a number beyond 32 bits.
std::optional<int> JsonInteger(std::optional<element> value, std::string_view member)
{
    // A number in quotes, such as "3", or one with a decimal point counts as another kind and
    // gives nothing.
    if (!value || !(value->is_int64() || value->is_uint64()))
        return std::nullopt;
    return TJSONPath::Int32(*value, member);
}

} // namespace

// Has no guard of its own, so it is called from inside Guarded(). It suits requests whose answer
// is handed back without filling records.
object TDM_BS2API::SendAndRead(TResponse &response, const QByteArray &method, const QString &path,
                               const QByteArray &body)
{
    const object answer = SendForObject(method, Address(path), body);
    ReadResponse(response, answer);
    return answer;
}

template <typename Record>
object TDM_BS2API::FetchCollection(TResponse &response, const QByteArray &method, const QString &path,
                                   const QByteArray &body, std::vector<std::unique_ptr<Record>> &records,
                                   std::string_view collection)
{
    return Guarded([&] {
        const object answer = SendForObject(method, Address(path), body);
        // Rows are appended before the response code is read, so any rows in a refused answer are
        // taken too. Records are added behind those already in the vector; it is not cleared.
        AppendCollectionRows(records, answer, collection);
        ReadResponse(response, answer);
        return answer;
    });
}

object TDM_BS2API::getUserGroups(TResponse &response, TUserGroups &userGroups)
{
    return FetchCollection(response, "POST", QStringLiteral("v2/user_groups/search"), "{}",
                           userGroups.userGroup, "UserGroupCollection");
}

object TDM_BS2API::BS2_getUserGroups(TResponse &response, T2UserGroups &userGroups)
{
    return FetchCollection(response, "GET", QStringLiteral("user_groups"), QByteArray(), userGroups.userGroup,
                           "UserGroupCollection");
}

bool TDM_BS2API::getUserGroupDepth(int _userGroupId_from, int _find_userGroupDepth, int &_userGroupId,
                                   QString &_userGroupName)
{
    return Guarded([&] {
        // Climbs from the starting group to its ancestor at the wanted depth, with one request for
        // each level. Looking for depth 1 from group 40 at depth 3, it may ask for 40, its parent
        // 12 at depth 2 and then 5 at depth 1, and returns 5. The two results are not touched when
        // it returns false.
        int groupId = _userGroupId_from;
        std::optional<int> previousDepth;
        while (true) {
            Json body;
            // The id goes into this list as text: group 40 is sent as ["40"].
            body["user_group_id_list"] = Json::array({std::to_string(groupId)});
            const object answer =
                SendForObject("POST", Address(QStringLiteral("v2/user_groups/search")), JsonText(body));
            const simdjson::dom::array rows =
                TJSONPath::Array(Required(answer, "UserGroupCollection.rows"), "UserGroupCollection.rows");
            if (rows.size() == 0)
                return false;
            // The unchecked access relies on the size test just above.
            const object row = TJSONPath::Object(rows.at(0).value_unsafe(), "UserGroupCollection.rows");
            const std::optional<int> depth = JsonInteger(TJSONPath::Find(row, "depth"), "depth");
            // Parents lie at smaller depths, so a group already above the wanted depth has no
            // ancestor there and the search can end.
            if (!depth || *depth < _find_userGroupDepth)
                return false;
            if (*depth == _find_userGroupDepth) {
                _userGroupId = JsonInteger(TJSONPath::Find(row, "id"), "id").value_or(0);
                const std::optional<element> name = TJSONPath::Find(row, "name");
                _userGroupName = name ? TJSONPath::Text(*name, "name") : QString();
                return true;
            }
            // A tree whose parent is no higher than its child would be walked for ever.
            if (previousDepth && *depth >= *previousDepth)
                throw Exception(QStringLiteral("The server's group %1 lies at depth %2, no higher than its "
                                               "subgroup; check the user group tree on the server.")
                                    .arg(groupId)
                                    .arg(*depth));
            previousDepth = depth;
            // Copied into an int before the next request, whose answer overwrites the row.
            const std::optional<int> parentId =
                JsonInteger(TJSONPath::Find(row, "parent_id.id"), "parent_id.id");
            // A group without a numeric parent id is the top of the tree, and the wanted depth was
            // not met on the way.
            if (!parentId)
                return false;
            groupId = *parentId;
        }
    });
}

object TDM_BS2API::addUserGroups(TResponse &response, const QString &t_name, const QString &t_parent_id)
{
    return Guarded([&] {
        const std::optional<qlonglong> parentId = WholeNumber(t_parent_id);
        if (!parentId)
            throw Exception(QStringLiteral("The parent group id \"%1\" is not a number; choose the parent "
                                           "group by its id.")
                                .arg(Exception::Excerpt(t_parent_id)));
        // For parent "1" and the name "Staff" the body is
        // {"UserGroup":{"parent_id":{"id":1},"name":"Staff"}}, the id as a bare number.
        Json group;
        group["parent_id"]["id"] = *parentId;
        group["name"] = Utf8(t_name);
        Json body;
        body["UserGroup"] = group;
        return SendAndRead(response, "POST", QStringLiteral("user_groups"), JsonText(body));
    });
}

// ---- Cards ----

namespace {

// Serves getCard() both as the limit of a page and as the step of the offset. The two must stay
// equal, or pages would overlap or leave cards out.
constexpr int CardPageSize = 200;
// A card list that never ends is the server's fault, not a site's: the search stops after a million.
constexpr int MaxCardPages = 5000;

} // namespace

object TDM_BS2API::getCards(TResponse &response, int &total, int offset, int limit)
{
    return Guarded([&] {
        const QString path =
            QStringLiteral("cards?offset=%1&limit=%2").arg(QString::number(offset), QString::number(limit));
        const object answer = SendForObject("GET", Address(path));
        // Cleared first, so an answer without a total leaves 0 and not the caller's old value;
        // getCard() then stops after that page.
        total = 0;
        if (const std::optional<element> count = TJSONPath::Find(answer, "CardCollection.total"))
            total = TJSONPath::Int32(*count, "CardCollection.total");
        ReadResponse(response, answer);
        return answer;
    });
}

std::optional<object> TDM_BS2API::getCard(TResponse &response, TCard &card, const QString &card_id)
{
    // Goes through the card list page by page until a card_id matches. There are three results:
    // the row with response.ok true, nothing with ok false when no card matches, and an empty
    // object with ok false when the server refused a page.
    return Guarded([&]() -> std::optional<object> {
        // Held as a text copy, since the next page overwrites the parsed one.
        std::string previousFirstRow;
        for (int pageNumber = 0;; ++pageNumber) {
            const int offset = pageNumber * CardPageSize;
            int total = 0;
            const object page = getCards(response, total, offset, CardPageSize);
            if (!response.ok)
                return EmptyObject();
            simdjson::dom::array rows;
            const std::optional<element> found = TJSONPath::Find(page, "CardCollection.rows");
            // Missing rows, rows that are not an array and an empty array are treated alike, as
            // the end of the list.
            const bool hasRows =
                found && found->get_array().get(rows) == simdjson::SUCCESS && rows.size() > 0;
            if (hasRows) {
                // A server that ignores the offset answers the first page again and again.
                std::string firstRow = simdjson::minify(*rows.begin());
                if (pageNumber > 0 && firstRow == previousFirstRow)
                    throw Exception(QStringLiteral("The server answered the cards from %1 on with the same "
                                                   "cards as before, so its card list does not move on; "
                                                   "the search for card %2 stopped. Check the server.")
                                        .arg(offset)
                                        .arg(Exception::Excerpt(card_id)));
                previousFirstRow = std::move(firstRow);
                for (const element value : rows) {
                    const object row = TJSONPath::Object(value, "CardCollection.rows");
                    const std::optional<element> number = TJSONPath::Find(row, "card_id");
                    // The numbers are compared as text, so they must agree in every character:
                    // "0123" does not find card "123".
                    if (!number || TJSONPath::Text(*number, "card_id") != card_id)
                        continue;
                    card.Load(row);
                    // The row's "user_id" is an object that holds the owner's own "user_id" and
                    // "name". For a card without an owner both are left as Load() set them.
                    if (const std::optional<element> user = TJSONPath::Find(row, "user_id")) {
                        const object owner = TJSONPath::Object(*user, "user_id");
                        if (const std::optional<element> id = TJSONPath::Find(owner, "user_id"))
                            card.SetUserId(TJSONPath::Text(*id, "user_id.user_id"));
                        if (const std::optional<element> name = TJSONPath::Find(owner, "name"))
                            card.SetUserName(TJSONPath::Text(*name, "user_id.name"));
                    }
                    response.ok = true;
                    return row;
                }
            }
            // A page without rows ends the search even when the total promises more.
            if (!hasRows || offset + CardPageSize >= total) {
                // With a total of 450 the pages start at 0, 200 and 400; after the third, 400 +
                // 200 reaches the total and the search ends. The server did accept the request, so
                // ok is set to false here to tell the caller that the card was not found.
                response.ok = false;
                return std::nullopt;
            }
            // Tested after the normal end, so a list of exactly 1,000,000 cards is still searched
            // to its last page, which starts at 999,800. A total of 1,000,001 ends here.
            if (pageNumber + 1 == MaxCardPages)
                throw Exception(QStringLiteral("The server lists more than %1 cards (it says %2) without "
                                               "card %3; the search stopped there. Check the server's card "
                                               "list.")
                                    .arg(MaxCardPages * CardPageSize)
                                    .arg(total)
                                    .arg(Exception::Excerpt(card_id)));
        }
    });
}

object TDM_BS2API::postCard(TResponse &response, std::uint8_t t_card_type_id, std::uint8_t t_card_type,
                            const QString &t_card_id, const QString &t_wiegand_format_id)
{
    return Guarded([&] {
        Json row;
        // to_string() widens the 8-bit value to an int, so a type id of 1 is sent as the text "1"
        // and not as the character with code 1.
        row["card_type"]["id"] = std::to_string(t_card_type_id);
        row["card_type"]["type"] = std::to_string(t_card_type);
        row["card_id"] = Utf8(t_card_id);
        row["display_card_id"] = Utf8(t_card_id);
        row["idDel"] = false;
        row["wiegand_format_id"]["id"] = Utf8(t_wiegand_format_id);
        Json body;
        // The card is sent as a list of one, in the form {"CardCollection":{"rows":[{...}]}}.
        body["CardCollection"]["rows"] = Json::array({row});
        return SendAndRead(response, "POST", QStringLiteral("cards"), JsonText(body));
    });
}

QString TDM_BS2API::postCard(TResponse &response, QString &t_new_card_id, std::uint8_t t_card_type_id,
                             std::uint8_t t_card_type, const QString &t_card_id,
                             const QString &t_wiegand_format_id)
{
    return Guarded([&] {
        // Emptied before the request, so a refusal or a failure cannot leave an old id behind. The
        // caller must therefore not pass the same string as t_card_id, which would be empty before
        // it is sent.
        t_new_card_id.clear();
        const object answer = postCard(response, t_card_type_id, t_card_type, t_card_id, t_wiegand_format_id);
        const QString text = QString::fromStdString(simdjson::minify(answer));
        if (!response.ok)
            return text;
        const std::optional<element> total = TJSONPath::Find(answer, "CardCollection.total");
        // A response code of success with no card counted is turned into a refusal, so ok remains
        // true only when a card was counted.
        if (!total || TJSONPath::Int32(*total, "CardCollection.total") <= 0) {
            response.ok = false;
            return text;
        }
        const simdjson::dom::array rows =
            TJSONPath::Array(Required(answer, "CardCollection.rows"), "CardCollection.rows");
        if (rows.size() == 0)
            throw Exception(
                QStringLiteral("The server counted a new card but sent no \"CardCollection.rows\"; "
                               "look the card up on the server."));
        const object first = TJSONPath::Object(rows.at(0).value_unsafe(), "CardCollection.rows");
        // This is the row's "id", not the "card_id" that was sent.
        t_new_card_id = TJSONPath::Text(Required(first, "id"), "CardCollection.rows.id");
        return text;
    });
}

// ---- Events ----

namespace {

// A time as the server is sent it: the same instant in UTC.
std::string NormalisedTime(const QString &text, const char *what)
{
    // A time at 10:00 two hours ahead of UTC is sent as 08:00 UTC. What fills `what` appears in
    // the message, so that the user can tell which of two times was not understood.
    const QDateTime time = TJSONDate::FromIsoText(text);
    if (!time.isValid())
        throw Exception(QStringLiteral("The %1 \"%2\" is not an ISO 8601 date and time such as "
                                       "2024-03-01T08:00:00Z; give the time in that form.")
                            .arg(QLatin1String(what), Exception::Excerpt(text)));
    return Utf8(TJSONDate::UtcText(time));
}

// Comma-separated whole numbers, sent as JSON numbers.
Json NumberList(const QString &text, const char *what)
{
    // "1, 2" gives [1,2], and the empty part in "1,,2" is skipped. An empty text gives an empty
    // list and no failure, while a part made of blanks alone is refused as not a number.
    Json numbers = Json::array();
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::optional<qlonglong> number = WholeNumber(part);
        if (!number)
            throw Exception(
                QStringLiteral("The %1 \"%2\" holds \"%3\", which is not a number; give whole "
                               "numbers separated by commas.")
                    .arg(QLatin1String(what), Exception::Excerpt(text), Exception::Excerpt(part)));
        numbers.push_back(*number);
    }
    return numbers;
}

// The values have to be a JSON array even when there is one:
// {"column":"device_id","operator":0,"values":["7"]}.
Json Condition(const char *column, int condition_operator, Json values)
{
    Json condition;
    condition["column"] = column;
    condition["operator"] = condition_operator;
    condition["values"] = std::move(values);
    return condition;
}

Json DatetimeOrder(bool descending)
{
    // The order is an array with one entry; with descending false the oldest events come first.
    Json order;
    order["column"] = "datetime";
    order["descending"] = descending;
    return Json::array({order});
}

QByteArray QueryBody(Json query)
{
    Json body;
    body["Query"] = std::move(query);
    return JsonText(body);
}

// The condition operators as the server numbers them.
constexpr int Equal = 0;
constexpr int In = 2;
// Takes two values, the start and then the end; the operator After is used with one.
constexpr int Between = 3;
constexpr int After = 5;

// Completes NumberList()'s message, so it has to read well after "The".
const char *const EventTypesWhat = "event type list";

} // namespace

object TDM_BS2API::SearchEvents(TResponse &response, TMarcatges &marcatges, const QByteArray &body)
{
    const object answer = SendForObject("POST", Address(QStringLiteral("events/search")), body);
    ReadResponse(response, answer);
    // Events are appended for an accepted answer alone, unlike the rows in FetchCollection().
    // Guarding is left to the callers.
    if (response.ok)
        AppendCollectionRows(marcatges, answer, "EventCollection");
    return answer;
}

object TDM_BS2API::getEvents(TResponse &response, TMarcatges &marcatges,
                             const QString &t_datetime_ultim_llegit, const QString &t_device,
                             const QString &t_evttyp, int t_limit, const QString &t_datetime_fins)
{
    return Guarded([&] {
        Json conditions = Json::array();
        // A start and an end give a Between condition, a start alone gives After. Without a start
        // no condition on the time is added and the end is not read.
        if (!t_datetime_ultim_llegit.isEmpty()) {
            const std::string from = NormalisedTime(t_datetime_ultim_llegit, "time of the last event read");
            if (!t_datetime_fins.isEmpty())
                conditions.push_back(Condition(
                    "datetime", Between, Json::array({from, NormalisedTime(t_datetime_fins, "end time")})));
            else
                conditions.push_back(Condition("datetime", After, Json::array({from})));
        }
        // One device, sent as text; the event types are a list of numbers separated by commas.
        conditions.push_back(Condition("device_id", Equal, Json::array({Utf8(t_device)})));
        conditions.push_back(Condition("event_type_id", In, NumberList(t_evttyp, EventTypesWhat)));
        Json query;
        query["limit"] = t_limit;
        query["conditions"] = conditions;
        query["orders"] = DatetimeOrder(false);
        return SearchEvents(response, marcatges, QueryBody(query));
    });
}

object TDM_BS2API::getEvents(TResponse &response, TMarcatges &marcatges, const QString &t_dInici,
                             const QString &t_dFi, const QString &t_device, const QString &t_evttyp,
                             bool t_descending)
{
    return Guarded([&] {
        Json conditions = Json::array();
        // The two times go out unchanged, without NormalisedTime(), so the caller has to give them
        // in the form the server expects.
        conditions.push_back(Condition("datetime", Between, Json::array({Utf8(t_dInici), Utf8(t_dFi)})));
        conditions.push_back(Condition("device_id", Equal, Json::array({Utf8(t_device)})));
        conditions.push_back(Condition("event_type_id", In, NumberList(t_evttyp, EventTypesWhat)));
        Json query;
        // Asks for no more than 3000 events. In a longer range t_descending decides whether the
        // newest or the oldest come first.
        query["limit"] = 3000;
        query["conditions"] = conditions;
        query["orders"] = DatetimeOrder(t_descending);
        return SearchEvents(response, marcatges, QueryBody(query));
    });
}

QString TDM_BS2API::getEventsExport(TResponse &response, const QString &t_datetime_inici,
                                    const QString &t_datetime_fi, const QString &t_evttyp,
                                    const QString &t_devices, int t_limit)
{
    QByteArray body;
    return Guarded(
        [&] {
            const QString all = QStringLiteral("all");
            Json conditions = Json::array();
            conditions.push_back(Condition("datetime", Between,
                                           Json::array({NormalisedTime(t_datetime_inici, "start time"),
                                                        NormalisedTime(t_datetime_fi, "end time")})));
            // Exactly "all", in small letters, leaves the condition out. Any other spelling goes
            // to NumberList(), which refuses it.
            if (t_devices != all)
                conditions.push_back(Condition("device_id", Equal, NumberList(t_devices, "device list")));
            if (t_evttyp != all)
                conditions.push_back(Condition("event_type_id", In, NumberList(t_evttyp, EventTypesWhat)));
            Json query;
            query["limit"] = t_limit;
            query["conditions"] = conditions;
            // Columns and headers belong together by position, eight of each: "door_id.name" is
            // headed "Door" and "tna_key" is headed "TNA Key". Adding or moving one means doing
            // the same in the other list.
            query["columns"] = Json::array({"datetime", "door_id.name", "device_id.id", "device_id.name",
                                            "user_group_id", "user_id", "event_type_id", "tna_key"});
            query["headers"] = Json::array(
                {"Date", "Door", "Device ID", "Device", "User Group", "User", "Event", "TNA Key"});
            query["orders"] = DatetimeOrder(false);
            body = QueryBody(query);
            const object answer = SendForObject("POST", Address(QStringLiteral("events/export")), body);
            ReadResponse(response, answer);
            // A refused export and an answer without "File" both give an empty text, so
            // response.ok tells them apart. A "File" without its uri is a failure.
            if (!response.ok || !TJSONPath::Find(answer, "File"))
                return QString();
            return TJSONPath::Text(Required(answer, "File.uri"), "File.uri");
        },
        [&](const QString &message) {
            return body.isEmpty() ? message : QString::fromUtf8(body) + LineBreak + message;
        });
}

// ---- Doors ----

object TDM_BS2API::DoorList(TResponse &response)
{
    return Guarded([&] {
        Json body;
        body["limit"] = 1000;
        body["search_text"] = "";
        body["door_group_id"] = "1";
        body["order_by"] = "name:false";
        return SendAndRead(response, "POST", QStringLiteral("v2/doors/search"), JsonText(body));
    });
}

object TDM_BS2API::DoorList(TResponse &response, std::vector<std::unique_ptr<TIdName>> &doors)
{
    return Guarded([&] {
        const object answer = DoorList(response);
        // An answer without a "DoorCollection" adds no doors; one that has it must also have its
        // total. The response code is not tested here, so callers look at response.ok.
        if (TJSONPath::Find(answer, "DoorCollection") &&
            TJSONPath::Int32(Required(answer, "DoorCollection.total"), "DoorCollection.total") > 0)
            AppendCollectionRows(doors, answer, "DoorCollection");
        return answer;
    });
}

object TDM_BS2API::DoorOpen(TResponse &response, int door_id)
{
    return Guarded([&] {
        Json door;
        door["id"] = door_id;
        Json body;
        // Door 7 gives {"DoorCollection":{"total":1,"rows":[{"id":7}]}}; total must agree with the
        // number of rows.
        body["DoorCollection"]["total"] = 1;
        body["DoorCollection"]["rows"] = Json::array({door});
        return SendAndRead(response, "POST", QStringLiteral("doors/open"), JsonText(body));
    });
}

// ---- Devices ----

object TDM_BS2API::getDevices(TResponse &response, const QString &dev_id)
{
    return Guarded([&] {
        // An empty id asks for the list of devices, the id "12" for devices/12/config.
        // getDevicesList() and getDevice() both come through here and look for different members
        // in the answer.
        const QString path = dev_id.isEmpty()
                                 ? QStringLiteral("devices")
                                 : QStringLiteral("devices/") + Encoded(dev_id) + QStringLiteral("/config");
        return SendAndRead(response, "GET", path);
    });
}

object TDM_BS2API::getDevicesList(TResponse &response, TDevices &devices)
{
    return Guarded([&] {
        const object answer = getDevices(response, QString());
        // Unlike DoorList(), this gives back an empty object for a refused answer and does not
        // look for rows in it.
        if (!response.ok)
            return EmptyObject();
        if (TJSONPath::Find(answer, "DeviceCollection") &&
            TJSONPath::Int32(Required(answer, "DeviceCollection.total"), "DeviceCollection.total") > 0)
            AppendCollectionRows(devices.device, answer, "DeviceCollection");
        return answer;
    });
}

object TDM_BS2API::getDevice(TResponse &response, TDevice &device, const QString &dev_id)
{
    return Guarded([&] {
        // The id should not be empty, since getDevices() would then fetch the list. If the answer
        // has no "Device", the record stays unchanged.
        const object answer = getDevices(response, dev_id);
        if (!response.ok)
            return EmptyObject();
        element value;
        if (answer.at_key("Device").get(value) == simdjson::SUCCESS)
            device.Load(TJSONPath::Object(value, "Device"));
        return answer;
    });
}

// The body is sent as given, so the caller supplies the complete JSON text.
object TDM_BS2API::putDevice(TResponse &response, const QString &t_device_id, const QString &body)
{
    return Guarded([&] {
        return SendAndRead(response, "PUT", QStringLiteral("devices/") + Encoded(t_device_id), body.toUtf8());
    });
}

// ---- Event types and Wiegand formats ----

object TDM_BS2API::getEventTypes(TResponse &response)
{
    return Guarded([&] { return SendAndRead(response, "GET", QStringLiteral("event_types")); });
}

object TDM_BS2API::getEventTypesList(TResponse &response, TEventTypes &event_types, const QStringList &filter)
{
    return Guarded([&] {
        const object answer = getEventTypes(response);
        if (!response.ok)
            return answer;
        const std::optional<simdjson::dom::array> rows = CollectionRows(answer, "EventTypeCollection");
        if (!rows)
            return answer;
        for (const element value : *rows) {
            const object row = TJSONPath::Object(value, "EventTypeCollection.rows");
            const std::optional<element> name = TJSONPath::Find(row, "name");
            if (!name)
                continue;
            const QString text = TJSONPath::Text(*name, "name");
            // A type is wanted when its name contains one of the parts, with the case respected:
            // "ACCESS" takes "ACCESS_DENIED" but not "Access". Empty parts are passed over because
            // every name contains an empty text. An empty filter therefore selects nothing, not
            // everything.
            const bool wanted = std::any_of(filter.begin(), filter.end(), [&](const QString &part) {
                return !part.isEmpty() && text.contains(part, Qt::CaseSensitive);
            });
            if (!wanted)
                continue;
            event_types.eventTypes.push_back(std::make_unique<TEventType>());
            event_types.eventTypes.back()->Load(row);
        }
        return answer;
    });
}

object TDM_BS2API::getCardTypes(TResponse &response, TCardTypes &cardTypes)
{
    return FetchCollection(response, "GET", QStringLiteral("cards/types"), QByteArray(), cardTypes.cardType,
                           "CardTypeCollection");
}

object TDM_BS2API::getWiegandFormats(TResponse &response, TWiegandFormats &wiegandFormats)
{
    return FetchCollection(response, "GET", QStringLiteral("cards/wiegand_formats"), QByteArray(),
                           wiegandFormats.wiegandFormat, "WiegandFormatCollection");
}

// ---- Time and attendance ----

QString TDM_BS2API::taCall(const QString &_suburl, const QString &_body, const QByteArray &_method,
                           bool _formated)
{
    return Guarded([&] {
        const QString address = Address(_suburl, TBase::TimeAndAttendance);
        // Does not go through Send(), because this service has a session header of its own.
        FClient.Execute(_method, address,
                        {{QByteArrayLiteral("bs-ta-session-id"), bs_ta_session_id.toUtf8()}}, _body.toUtf8());
        const QByteArray &text = FClient.Body();
        // Parsed without exceptions: a bad text gives a discarded value, which is tested next.
        // FAnswer is not used, so an object from an earlier call stays valid.
        const Json answer = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        if (answer.is_discarded())
            throw Exception(
                QStringLiteral("The time-and-attendance service's answer is not readable JSON. It "
                               "begins: \"%1\". Check the T&A port in the settings.")
                    .arg(Exception::Excerpt(QString::fromUtf8(text.left(240)))));
        // Written anew from the parsed value, indented by two spaces or on one line, with the
        // members in the order they came. No response code is read, so the caller has to look for
        // a refusal in the text.
        return QString::fromStdString(
            answer.dump(_formated ? 2 : -1, ' ', false, Json::error_handler_t::replace));
    });
}
