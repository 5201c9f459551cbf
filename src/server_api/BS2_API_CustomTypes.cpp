/*
 * Turns the server's JSON objects into user, card and group records, and long user lists into
 * records on several threads. Each Load without a pool makes one for that call and passes on to
 * the Load that does the work; a user's Load passes its pool down to its group, custom fields and
 * cards, so repeated texts are shared. AppendRows builds users from an already parsed array, while
 * AppendRowsText parses the raw text in pieces and reports failure without detail. In both,
 * threads write only to places set aside for them, and the pools, which have no lock, belong to
 * one thread each.
 */
#include "server_api/BS2_API_CustomTypes.h"

#include "base/Exception.h"
#include "server_api/BS2_JSON.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

using simdjson::dom::element;
using simdjson::dom::object;

void TIdName::Load(object JV)
{
    TTextPool pool;
    Load(JV, pool);
}

// A member that is present but null empties its property; one holding a list or an object throws.
void TIdName::Load(object JV, TTextPool &pool)
{
    element value;
    if (JV.at_key("id").get(value) == simdjson::SUCCESS)
        SetId(pool.Text(value, "id"));
    if (JV.at_key("name").get(value) == simdjson::SUCCESS)
        SetName(pool.Text(value, "name"));
}

void TCard::Load(object JV)
{
    TTextPool pool;
    Load(JV, pool);
}

void TCard::Load(object JV, TTextPool &pool)
{
    // The flags are compared as text, so JSON true and the text "true" both set them, while "True"
    // or 1 clears them.
    for (const auto field : JV) {
        const std::string_view key = field.key;
        if (key == "id")
            SetId(TJSONPath::Text(field.value, key));
        else if (key == "card_id")
            SetCardId(TJSONPath::Text(field.value, key));
        else if (key == "display_card_id")
            SetDisplayCardId(TJSONPath::Text(field.value, key));
        else if (key == "status")
            SetStatus(TJSONPath::Int32(field.value, key));
        else if (key == "is_blocked")
            SetIsBlocked(TJSONPath::Text(field.value, key) == QLatin1String("true"));
        else if (key == "is_assigned")
            SetIsAssigned(TJSONPath::Text(field.value, key) == QLatin1String("true"));
        else if (key == "mobile_card")
            SetMobileCard(TJSONPath::Text(field.value, key) == QLatin1String("true"));
    }
    // The number shown is mostly the number itself: one copy of it for a long list.
    if (FDisplayCardId == FCardId)
        FDisplayCardId = FCardId;
    // Find gives nothing when "card_type" is absent, null or not an object, and the card then
    // keeps its type.
    std::optional<element> part;
    if ((part = TJSONPath::Find(JV, "card_type.id"))) {
        const std::optional<int> typeId = TJSONPath::TryInt32(*part);
        // The range is checked before the cast because the enum is one byte wide: 256 would wrap
        // to 0 and pass for CardId_CSN. An id of 3 or "3" gives CardId_ACCESS; 9 is refused.
        if (typeId && *typeId >= 0 && *typeId <= static_cast<int>(TCard_Id::CardId_Custom_Smart_Card))
            SetTypeId(static_cast<TCard_Id>(*typeId));
    }
    if ((part = TJSONPath::Find(JV, "card_type.name")))
        SetTypeName(pool.Text(*part, "card_type.name"));
    if ((part = TJSONPath::Find(JV, "card_type.type"))) {
        const std::optional<int> typeType = TJSONPath::TryInt32(*part);
        if (typeType && *typeType >= 0 && *typeType <= 255)
            SetTypeType(static_cast<std::uint8_t>(*typeType));
    }
}

// Load uses UserGroup without a null check, so the group has to exist from the start.
TUser::TUser() : UserGroup(std::make_unique<TIdName>()), FDisabled(QStringLiteral("false")) {}

void TUser::SetName(const QString &value)
{
    // Lengths are in UTF-16 units. With 47 letters and then an emoji (49 units), the cut at 48
    // would end on the emoji's first half, so 47 units are kept.
    qsizetype length = qMin<qsizetype>(value.size(), NameLength);
    // Never keep half of a character that needs two UTF-16 units.
    if (length < value.size() && length > 0 && value.at(length - 1).isHighSurrogate())
        --length;
    FName = value.left(length);
}

void TUser::Load(object jv, bool load_photo)
{
    TTextPool pool;
    Load(jv, load_photo, pool);
}

void TUser::Load(object jv, bool load_photo, TTextPool &pool)
{
    // A record that is loaded again must not keep these counts from the earlier object when the
    // new one omits them.
    SetCardCount(0);
    SetQrCount(0);
    SetMobileCount(0);
    for (const auto field : jv) {
        const std::string_view key = field.key;
        const element value = field.value;
        // Only texts likely to recur from user to user go through the pool. Ids, names and
        // addresses would mostly push useful entries out of it.
        if (key == "user_id")
            SetUserId(TJSONPath::Text(value, key));
        else if (key == "name")
            SetName(TJSONPath::Text(value, key));
        else if (key == "disabled")
            SetDisabled(pool.Text(value, key));
        else if (key == "card_count")
            SetCardCount(TJSONPath::Int32(value, key));
        else if (key == "qr_count")
            SetQrCount(TJSONPath::Int32(value, key));
        else if (key == "mobile_count")
            SetMobileCount(TJSONPath::Int32(value, key));
        else if (key == "face_count")
            SetFaceCount(TJSONPath::Int32(value, key));
        else if (key == "visual_face_count")
            SetVisualFaceCount(TJSONPath::Int32(value, key));
        else if (key == "fingerprint_template_count")
            SetFingerprintTemplateCount(TJSONPath::Int32(value, key));
        else if (key == "last_modified")
            SetLastModified(TJSONPath::Int32(value, key));
        else if (key == "email")
            SetEmail(TJSONPath::Text(value, key));
        else if (key == "phone")
            SetPhoneNumber(TJSONPath::Text(value, key));
        else if (key == "password_exists")
            SetPasswordExist(pool.Text(value, key));
        else if (key == "photo_exists")
            SetPhotoExist(pool.Text(value, key));
        else if (key == "photo") {
            // The photo text is not even converted when it is unwanted; both list loaders pass
            // false.
            if (load_photo)
                SetPhoto(TJSONPath::Text(value, key));
        } else if (key == "pin_exists")
            SetPinExist(pool.Text(value, key));
        else if (key == "start_datetime")
            SetStartDatetime(TJSONDate::Read(value, key));
        else if (key == "expiry_datetime")
            SetExpiryDatetime(TJSONDate::Read(value, key));
        else if (key == "expired")
            SetExpired(TJSONPath::Boolean(value, key));
        else if (key == "user_title")
            SetUserTitle(pool.Text(value, key));
        else if (key == "department")
            SetDepartment(pool.Text(value, key));
        else if (key == "user_group_id")
            UserGroup->Load(TJSONPath::Object(value, key), pool);
        else if (key == "user_custom_fields") {
            // Null is not a list either: it throws here, as it does for "cards".
            const simdjson::dom::array entries = TJSONPath::Array(value, key);
            CampsAfegits.reserve(CampsAfegits.size() + entries.size());
            for (const element entry : entries) {
                const object customField = TJSONPath::Object(entry, key);
                element part;
                const QString item = customField.at_key("item").get(part) == simdjson::SUCCESS
                                         ? TJSONPath::Text(part, "item")
                                         : QString();
                // Made anew for each entry, so an entry without "custom_field" has an empty name
                // and is dropped below instead of inheriting the previous one.
                TIdName definition;
                if (customField.at_key("custom_field").get(part) == simdjson::SUCCESS)
                    definition.Load(TJSONPath::Object(part, "custom_field"), pool);
                if (!definition.Name().isEmpty())
                    AddCusomUserField(definition.Name(), definition.Id(), item);
            }
        } else if (key == "cards") {
            const simdjson::dom::array entries = TJSONPath::Array(value, key);
            Cards.reserve(Cards.size() + entries.size());
            for (const element entry : entries) {
                const object card = TJSONPath::Object(entry, key);
                element id;
                // Only presence counts: a card without "id" is skipped, one whose id is null is
                // still added.
                if (card.at_key("id").get(id) != simdjson::SUCCESS)
                    continue;
                // The card joins the list before it is read, so a card that fails stays as far as
                // it was read.
                Cards.push_back(std::make_unique<TCard>());
                Cards.back()->Load(card, pool);
            }
        }
    }
}

void TUser::AddCusomUserField(const QString &name, const QString &id, const QString &item)
{
    // The name goes into Id and the value into Name, the layout the lookups below rely on.
    // Duplicates are not checked: a second field with the same id is kept, but lookups by id find
    // the first.
    auto field = std::make_unique<TIdName>();
    field->SetId(name);
    field->SetIdId(id);
    field->SetName(item);
    CampsAfegits.push_back(std::move(field));
}

const TIdName *TUser::FirstCustomField(const QString &idId) const
{
    // The pointer returned belongs to CampsAfegits. It survives the vector's growth, since only
    // the owning pointers move, but not the removal of its field.
    for (const auto &field : CampsAfegits)
        if (field->IdId() == idId)
            return field.get();
    return nullptr;
}

bool TUser::ExistsCusomUserField(const TIdName &ca_d) const
{
    // With fields (7, "A") and (7, "B"), asking for 7 with "B" gives false, since only the first
    // is compared.
    const TIdName *field = FirstCustomField(ca_d.IdId());
    return field && field->Name() == ca_d.Name();
}

QString TUser::FindCustomUserFieldItem(const QString &id) const
{
    const TIdName *field = FirstCustomField(id);
    // An empty result can also mean that the field exists with an empty value.
    return field ? field->Name() : QString();
}

int TUsers::Find(const QString &user_id) const
{
    // Every slot is dereferenced, so the list must hold no null entries.
    for (size_t i = 0; i < user.size(); ++i)
        if (user[i]->UserId() == user_id)
            return static_cast<int>(i);
    return -1;
}

namespace {

// Building the records is most of a long list's load: it is shared among
// threads, each with enough rows to be worth starting.
size_t MostLoaderThreads()
{
    constexpr size_t MostThreads = 8;
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
    return std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), MostThreads);
}

size_t LoaderThreads(size_t rows)
{
    constexpr size_t RowsPerThread = 1024;
    // Up to 2047 rows stay on one thread; 5000 rows ask for 4. The result is never 0, because
    // RunParts always runs part 0.
    return std::clamp<size_t>(rows / RowsPerThread, 1, MostLoaderThreads());
}

// Runs work(part) for each part, part 0 on this thread and the others on threads of their own;
// when no more threads are to be had, this thread runs the parts left over.
void RunParts(size_t parts, const std::function<void(size_t part)> &work)
{
    // work must not let an exception out: on a worker it would end the process, and on this thread
    // it would skip the joins, with the same result. Hence the loaders catch row failures
    // themselves.
    std::vector<std::thread> workers;
    workers.reserve(parts); // no allocation once threads run
    try {
        for (size_t i = 1; i < parts; ++i)
            workers.emplace_back(work, i);
    } catch (const std::system_error &) {
    }
    work(0);
    // Parts 1 to workers.size() have a thread. If 8 parts got only 3 workers, parts 4 to 7 run
    // here.
    for (size_t i = workers.size() + 1; i < parts; ++i)
        work(i);
    // The workers use the caller's local variables by reference, so none may outlive this call.
    for (std::thread &worker : workers)
        worker.join();
}

// The rows text cut after a row about every PieceBytes: the pieces are parsed one by one, each by a
// parser whose memory stays warm, instead of the whole list's document at once. A row is taken to
// begin as the first does, up to its first key ({"user_id":); a cut anywhere else, inside a row's
// cards or a text, leaves a piece that does not parse.
std::vector<std::string_view> RowPieces(std::string_view rows)
{
    // Each loader's parser touches several times its piece in memory, and the whole answer is still
    // held meanwhile: with 1 MB pieces the eight loaders took a 100,000-user list past 300 MB.
    constexpr size_t PieceBytes = size_t(128) << 10;
    constexpr size_t LongestFirstKey = 64;
    // Without a colon this early, no row start is known and the whole text becomes one piece.
    const size_t colon = rows.substr(0, LongestFirstKey).find(':');
    const std::string nextRow =
        colon == std::string_view::npos ? std::string() : "}," + std::string(rows.substr(0, colon + 1));
    // The pieces are views into rows, whose text must outlive them.
    std::vector<std::string_view> pieces;
    while (!rows.empty()) {
        // The search starts at PieceBytes, so every piece but the last is longer than that. If no
        // further row start is found, the rest is one piece.
        const size_t cut = rows.size() > PieceBytes && !nextRow.empty() ? rows.find(nextRow, PieceBytes)
                                                                        : std::string_view::npos;
        // For "},{" the cut is at the closing brace: cut + 1 keeps the brace in this piece, and
        // cut + 2 below drops the comma, so the next piece starts at its own brace.
        pieces.push_back(rows.substr(0, cut == std::string_view::npos ? rows.size() : cut + 1));
        rows.remove_prefix(cut == std::string_view::npos ? rows.size() : cut + 2);
    }
    return pieces;
}

} // namespace

void TUsers::AppendRows(simdjson::dom::array rows)
{
    // The threads need to reach their rows directly.
    std::vector<element> elements;
    elements.reserve(rows.size());
    for (const element row : rows)
        elements.push_back(row);
    const size_t first = user.size();
    // All slots exist, still null, before any thread starts: growing the vector later would move
    // it under the other threads' writes.
    user.resize(first + elements.size());

    // A part loads its rows in order and stops at its first failure.
    struct TPart
    {
        size_t from = 0;
        size_t to = 0;
        size_t failedAt = 0;
        std::exception_ptr failure;
    };
    std::vector<TPart> parts(LoaderThreads(elements.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        // Neighbouring parts share a bound, so no row is lost or read twice: 3500 rows in 3 parts
        // split at 1166 and 2333.
        parts[i].from = elements.size() * i / parts.size();
        parts[i].to = elements.size() * (i + 1) / parts.size();
    }
    const auto load = [&](TPart &part) {
        TTextPool pool; // one per thread
        for (size_t i = part.from; i < part.to; ++i) {
            // An exception cannot cross threads by itself, so it is stored in the part and
            // rethrown after the joins.
            try {
                std::unique_ptr<TUser> &slot = user[first + i];
                slot = std::make_unique<TUser>();
                slot->Load(TJSONPath::Object(elements[i], "rows"), false, pool);
            } catch (...) {
                part.failedAt = i;
                part.failure = std::current_exception();
                return;
            }
        }
    };
    RunParts(parts.size(), [&](size_t part) { load(parts[part]); });

    // Parts are in row order, so the first failure met is the earliest row. If rows 1300 and 2600
    // of 5000 fail in different parts, rows 0 to 1300 stay and 1300's exception is thrown; the
    // resize also removes slots left null.
    for (const TPart &part : parts) {
        if (part.failure) {
            user.resize(first + part.failedAt + 1);
            std::rethrow_exception(part.failure);
        }
    }
}

bool TUsers::AppendRowsText(std::string_view rows)
{
    const std::vector<std::string_view> pieces = RowPieces(rows);
    // Each piece has its own list, so pieces may finish in any order and still be joined in the
    // text's order.
    std::vector<std::vector<std::unique_ptr<TUser>>> loaded(pieces.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto load = [&](size_t) {
        simdjson::dom::parser parser;
        TTextPool pool;
        std::string text;
        // The atomic counter hands each piece to one thread, and a quick thread takes more of
        // them. After a failure no new piece is begun.
        for (size_t i = next++; i < pieces.size() && !failed; i = next++) {
            // The parser is told not to copy the text (false below) and may read past its end, so
            // the capacity must include the padding as well as the two brackets.
            text.reserve(pieces[i].size() + 2 + simdjson::SIMDJSON_PADDING);
            text.assign(1, '[').append(pieces[i]).append(1, ']');
            simdjson::dom::array rowsOfPiece;
            if (parser.parse(text.data(), text.size(), false).get_array().get(rowsOfPiece) !=
                simdjson::SUCCESS) {
                failed = true;
                return;
            }
            try {
                for (const element row : rowsOfPiece) {
                    loaded[i].push_back(std::make_unique<TUser>());
                    loaded[i].back()->Load(TJSONPath::Object(row, "rows"), false, pool);
                }
            } catch (...) {
                failed = true; // the whole document's reading says which row and why
                return;
            }
        }
    };
    // At least one part, even for an empty text: it finds no piece, and the call succeeds without
    // adding anyone.
    RunParts(std::clamp<size_t>(pieces.size(), 1, MostLoaderThreads()), load);
    if (failed)
        return false;
    // The list is first touched here, after every piece has succeeded; that is what keeps it
    // unchanged on failure.
    size_t count = user.size();
    for (const auto &piece : loaded)
        count += piece.size();
    user.reserve(count);
    for (auto &piece : loaded)
        std::move(piece.begin(), piece.end(), std::back_inserter(user));
    return true;
}
