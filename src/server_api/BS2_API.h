#pragma once

#include "server_api/BS2_API2_CustomTypes.h"
#include "server_api/BS2_API_CustomTypes.h"
#include "server_api/BS2_REST.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <simdjson.h>
#include <string_view>
#include <utility>

class QNetworkAccessManager;

// What an operation learnt from the answer's "Response" envelope.
struct TResponse
{
    bool ok = false;
    bool ta_ok = false;
    QString code;
    QString message;
    QString endpoint; // filled by addUser on request: method, address and body sent
};

// The one client of the access-control server's REST API. All calls are
// synchronous and come from the UI thread; one request runs at a time, and a
// call made while another is waiting fails with an Exception.
//
// The JSON objects the operations return belong to the client (its parsed
// answer): they stay valid only until the client's next request.
//
// Every failure is an Exception with a readable message; operations rethrow
// with the same text, plus the context some of them add.
class TDM_BS2API : public QObject
{
    Q_OBJECT
public:
    explicit TDM_BS2API(QObject *owner);
    ~TDM_BS2API() override;

    // Connection and transfer settings.
    // The manager stays the caller's; nullptr returns to the client's own.
    void SetNetworkAccessManager(QNetworkAccessManager *manager);
    void SetTransferTimeout(int seconds); // default 30; a server silent that long fails the request
    int TransferTimeout() const;
    void SetRequestTimeLimit(int seconds); // default 60, plus time for a large answer that keeps coming
    int RequestTimeLimit() const;
    void SetProgressHandler(TRESTClient::TProgressHandler handler);
    void SetInputAdmission(TRESTClient::TInputAdmission admission);
    // Ends the request that is waiting (from a handler that runs during the wait); it fails.
    void CancelRequest();
    // A request waits for its answer: the client must not be freed until it has returned.
    bool RequestWaiting() const;
    // PEM or DER authorities trusted beside the system's; empty path removes them.
    void SetCACertificateFile(const QString &path);
    void SetPinnedCertificate(const TPinnedCertificate &pin);
    const std::optional<TUntrustedCertificate> &UntrustedCertificate() const;
    void SetMaxAnswerBytes(qint64 bytes); // larger answers fail instead of exhausting memory

    // Session.
    simdjson::dom::object Login(TResponse &response, bool isHTTPS, const QString &t_ip, const QString &t_port,
                                const QString &t_login_id, const QString &t_password,
                                const QString &t_ta_port);
    simdjson::dom::object Login(TResponse &response, const QString &t_url, const QString &t_login_id,
                                const QString &t_password, const QString &t_url_ta);
    simdjson::dom::object Login(TResponse &response);
    simdjson::dom::object Logout(TResponse &response);
    // Whether a login gave a session that requests carry.
    bool HasSession() const;
    // Forgets the session without telling the server: it ends there on its own.
    void DropSession();

    QString Get(const QString &_url);
    QString Post(const QString &_url, const QString &_body);

    // The envelope reader: ok/ta_ok false, then code and message from the first
    // "Response" member; code and message keep earlier values when absent.
    static void ReadResponse(TResponse &response, simdjson::dom::object answer);

    static QString FieldName_AllowedCharacters(const QString &srcStr);
    static QString FieldEMail_AllowedCharacters(const QString &srcStr);
    static QString FieldPhone_AllowedCharacters(const QString &srcStr);

    // Users.
    simdjson::dom::object getUsers(TResponse &response, const QString &search_text);
    simdjson::dom::object getUsersList(TResponse &response, TUsers &usrs, const QString &search_text);
    simdjson::dom::object getUsers(TResponse &response, int group_id, const QString &order_by = QString());
    // The answer it returns holds no rows when they were read into usrs in pieces (a list of the usual form).
    simdjson::dom::object getUsersList(TResponse &response, TUsers &usrs, int group_id,
                                       const QString &order_by = QString());
    simdjson::dom::object getUsersParams(TResponse &response, const QString &parameters);
    simdjson::dom::object getUsersParamsList(TResponse &response, TUsers &usrs, const QString &parameters);
    simdjson::dom::object getUser(TResponse &response, TUser &usr, const QString &t_user_id);
    QString getUser(const QString &t_user_id);
    bool assignedCustomUserField(const QString &_cuf_name, QString &_cuf_id);
    QString getCustomUserFields_name_csv();
    // The names of the custom fields the server defines, in its order.
    QStringList getCustomUserFieldNames();
    simdjson::dom::object addUser(TResponse &response, TUser &usr, bool _endpoint);
    simdjson::dom::object delUser(TResponse &response, const QString &user_id);
    simdjson::dom::object putUser(TResponse &response, TUser &usr, bool upg_name, bool upg_email,
                                  bool upg_phone, bool upg_user_group_id, bool upg_disabled,
                                  bool upg_start_datetime, bool upg_expiry_datetime, bool upg_user_title,
                                  bool upg_department);
    simdjson::dom::object putUser(TResponse &response, const QString &t_user_id, const QString &field,
                                  const QString &value);
    simdjson::dom::object putUser(TResponse &response, const QString &t_user_id, const QString &body);

    // User groups.
    simdjson::dom::object getUserGroups(TResponse &response, TUserGroups &userGroups);
    simdjson::dom::object BS2_getUserGroups(TResponse &response, T2UserGroups &userGroups);
    // Walks up from a group to its ancestor at the wanted depth, one search a step.
    bool getUserGroupDepth(int _userGroupId_from, int _find_userGroupDepth, int &_userGroupId,
                           QString &_userGroupName);
    simdjson::dom::object addUserGroups(TResponse &response, const QString &t_name,
                                        const QString &t_parent_id);

    // Cards.
    simdjson::dom::object getCards(TResponse &response, int &total, int offset, int limit);
    // Pages through the cards for the one numbered card_id: its row when found; an empty object
    // when a page reports failure; nothing when no page holds it.
    std::optional<simdjson::dom::object> getCard(TResponse &response, TCard &card, const QString &card_id);
    simdjson::dom::object postCard(TResponse &response, std::uint8_t t_card_type_id, std::uint8_t t_card_type,
                                   const QString &t_card_id, const QString &t_wiegand_format_id);
    // As postCard, answering the answer's JSON text and the new card's id.
    QString postCard(TResponse &response, QString &t_new_card_id, std::uint8_t t_card_type_id,
                     std::uint8_t t_card_type, const QString &t_card_id, const QString &t_wiegand_format_id);

    // Events of the access log, appended to marcatges. The first form asks for up to t_limit
    // events after t_datetime_ultim_llegit (and up to t_datetime_fins when given); the second for
    // those between two times, in either order. Event types are comma-separated codes.
    using TMarcatges = std::vector<std::unique_ptr<TMarcatge>>;
    simdjson::dom::object getEvents(TResponse &response, TMarcatges &marcatges,
                                    const QString &t_datetime_ultim_llegit, const QString &t_device,
                                    const QString &t_evttyp, int t_limit, const QString &t_datetime_fins);
    simdjson::dom::object getEvents(TResponse &response, TMarcatges &marcatges, const QString &t_dInici,
                                    const QString &t_dFi, const QString &t_device, const QString &t_evttyp,
                                    bool t_descending);
    // The address of the exported file, or the empty text; devices and event types may be "all".
    QString getEventsExport(TResponse &response, const QString &t_datetime_inici,
                            const QString &t_datetime_fi, const QString &t_evttyp, const QString &t_devices,
                            int t_limit);

    // Doors.
    simdjson::dom::object DoorList(TResponse &response);
    simdjson::dom::object DoorList(TResponse &response, std::vector<std::unique_ptr<TIdName>> &doors);
    simdjson::dom::object DoorOpen(TResponse &response, int door_id);

    // Devices. The lists answer an empty object when the server reports failure.
    simdjson::dom::object getDevices(TResponse &response, const QString &dev_id);
    simdjson::dom::object getDevicesList(TResponse &response, TDevices &devices);
    simdjson::dom::object getDevice(TResponse &response, TDevice &device, const QString &dev_id);
    simdjson::dom::object putDevice(TResponse &response, const QString &t_device_id, const QString &body);

    // Event types; the list keeps those whose name holds one of the filter texts.
    simdjson::dom::object getEventTypes(TResponse &response);
    simdjson::dom::object getEventTypesList(TResponse &response, TEventTypes &event_types,
                                            const QStringList &filter);

    simdjson::dom::object getWiegandFormats(TResponse &response, TWiegandFormats &wiegandFormats);
    // The kinds of card the server registers, for the operator to choose from.
    simdjson::dom::object getCardTypes(TResponse &response, TCardTypes &cardTypes);

    // A request to the time-and-attendance service, answered as JSON text (indented by two
    // spaces when _formated); the envelope is not read.
    QString taCall(const QString &_suburl, const QString &_body, const QByteArray &_method, bool _formated);

protected:
    // The request pattern, for the operations of every resource.
    enum class TBase
    {
        Api,
        TimeAndAttendance
    };
    // Full address of a resource below the API (or T&A) base.
    QString Address(const QString &path, TBase base = TBase::Api) const;
    // Sends with the session header (none for the login); the body text is
    // sent as application/json for POST and PUT.
    TRESTClient::TAnswer Send(const QByteArray &method, const QString &address, const QByteArray &body,
                              bool withSession = true);
    // Sends, then parses the answer, which must be a JSON object.
    simdjson::dom::object SendForObject(const QByteArray &method, const QString &address,
                                        const QByteArray &body = QByteArray());
    // Parses the last answer body as a JSON object, and frees the body.
    simdjson::dom::object ParseObject();
    // Parses a text as a JSON object; a padded one has the parser's padding behind it.
    simdjson::dom::object ParseObject(std::string_view text, bool padded);
    // A user id or other value placed in a path or query.
    static QString Encoded(const QString &value);
    // An empty object, for list operations whose envelope reports failure.
    simdjson::dom::object EmptyObject();

private:
    // Which members the first putUser sends.
    struct TUserChanges
    {
        bool name, email, phone, user_group_id, disabled, start_datetime, expiry_datetime, user_title,
            department;
    };

    // Rows of "UserCollection.rows" when "UserCollection.total" is above 0.
    void AppendCountedUsers(TUsers &usrs, simdjson::dom::object answer);
    // The list answer's envelope and users, read in pieces when it has the usual form, else whole.
    simdjson::dom::object ReadUserList(TResponse &response, TUsers &usrs);
    // The answer without its rows, whose users were appended to usrs; nothing, with usrs as they
    // were, when the answer is not of the usual form or its rows do not all load.
    std::optional<simdjson::dom::object> ReadUserListInPieces(TResponse &response, TUsers &usrs);
    // Where the rows array of a list answer opens and closes, as far as the text shows.
    static std::optional<std::pair<size_t, size_t>> RowsBrackets(std::string_view text);
    static QByteArray UserSearchBody(const QString &search_text);
    static QString GroupUsersPath(int group_id, const QString &order_by);
    // Sends a user list request, then reads the answer and appends its users (when the envelope
    // reports success) on a thread of its own.
    simdjson::dom::object FetchUsers(TResponse &response, const QByteArray &method, const QString &path,
                                     const QByteArray &body,
                                     const std::function<void(simdjson::dom::object)> &append);
    QByteArray PutUserBody(TUser &usr, const TUserChanges &changes);
    // Sends, reads the envelope and returns the answer: the request pattern whole.
    simdjson::dom::object SendAndRead(TResponse &response, const QByteArray &method, const QString &path,
                                      const QByteArray &body = QByteArray());
    // The request pattern for a collection read before the envelope: one record per row.
    template <typename Record>
    simdjson::dom::object FetchCollection(TResponse &response, const QByteArray &method, const QString &path,
                                          const QByteArray &body,
                                          std::vector<std::unique_ptr<Record>> &records,
                                          std::string_view collection);
    // Posts an event query and, when the server reports success, appends its events.
    simdjson::dom::object SearchEvents(TResponse &response, TMarcatges &marcatges, const QByteArray &body);
    std::vector<simdjson::dom::element> CustomFieldRows();

    std::unique_ptr<QNetworkAccessManager> FOwnManager;
    TRESTClient FClient;
    static constexpr size_t LargeAnswerBytes = size_t(64) << 20;

    simdjson::dom::parser FParser;
    simdjson::dom::document FAnswer; // the last answer, which the returned objects point into
    simdjson::dom::parser FEmptyParser;
    simdjson::dom::object FEmptyObject;

    QString bs_session_id;
    QString url;
    QString login_id;
    QString password;
    QString bs_ta_session_id;
    QString url_ta;
};
