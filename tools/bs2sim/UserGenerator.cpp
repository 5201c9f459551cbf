/*
 * Fills a user store and a card store with invented people, drawing each choice from one seeded
 * number sequence. The first user is a fixed administrator; the others get a group, a name and a
 * random mix of optional details. Because the choices share one state, an added, removed or moved
 * draw changes the data that follows it. Each user's cards are entered in the card store while the
 * record is being built, and the finished record is stored last. Spare cards without a user follow
 * at the end.
 */
#include "UserGenerator.h"

#include "CardStore.h"
#include "UserRecord.h"
#include "UserStore.h"

#include <QString>

namespace bs2sim {

namespace {

// Text is held as UTF-8, so a name's length in bytes can exceed its number of characters.
const char *const FirstNames[] = {
    "Àngels", "Núria",  "José",   "Jordi",  "Mònica",   "Joan",   "Maria",  "Pere",  "Montserrat", "Francesc",
    "Laia",   "Òscar",  "Inés",   "Sílvia", "Ramón",    "Lucía",  "Andreu", "Mercè", "Martí",      "Íñigo",
    "Raquel", "Xavier", "Begoña", "Germán", "Elisenda", "Ferran", "Aina",   "Agustí"};
const char *const Surnames[] = {"Puig",  "Ferrer",    "Martínez", "García", "Vilà",      "Sánchez",
                                "Soler", "Fernández", "Roca",     "Pujol",  "Castañeda", "Ibáñez",
                                "Serra", "Font",      "Giménez",  "Llobet", "Muñoz",     "Casals",
                                "Peña",  "d'Ors",     "Bové",     "Riera",  "Gómez",     "Camps"};
const char *const Titles[] = {"Tècnic", "Administrativa", "Enginyer", "Operari", "Directora", "Becari", ""};
const char *const Departments[] = {"Comptabilitat", "Logística", "Recursos Humans", "Producció", "IT", ""};
const char *const Companies[] = {"Pictora SL", "Construccions Puig", "Neteges Núria", "Transports Ibáñez"};
const char DniLetters[] = "TRWAGMYFPDXBNJZSQVHLCKE"; // the check letter of a DNI number

// Ids the server accepts beside plain numbers; they end the generated list.
const char *const OddUserIds[] = {"0042", "V-001", "ext 7"};
// Computed from the array, so another odd id needs no change here; userIdFor relies on it to place
// the ids.
constexpr int OddUserIdCount = int(sizeof(OddUserIds) / sizeof(OddUserIds[0]));

// One user carries a name longer than the 48 characters the program keeps.
const char *const LongName = "Maria Montserrat Àngels de la Concepció Puig i Ferrer-Vilanova";
// Counted from 1 like the user numbers, so a site with fewer than five users has no such name.
constexpr int LongNameIndex = 5;

constexpr int PhotoPoolSize = 12;

// Lower-case ASCII for an e-mail address: accents dropped, other characters left out.
std::string mailPart(const std::string &text)
{
    // Form D splits an accented letter into its base letter and a combining mark, and the ASCII
    // test then drops the mark: "Muñoz" gives "munoz" and "d'Ors" gives "dors".
    const QString decomposed = QString::fromStdString(text).normalized(QString::NormalizationForm_D);
    std::string part;
    for (const QChar c : decomposed)
        if (c.unicode() < 128 && c.isLetter())
            part += char(c.toLower().unicode());
    return part;
}

Json customFieldRows()
{
    // The ids and names must match those that generate() passes to customFieldValue for each user.
    return Json::array({{{"id", "1"}, {"name", "DNI"}, {"order", "1"}, {"type", "0"}},
                        {{"id", "2"}, {"name", "Matrícula"}, {"order", "2"}, {"type", "0"}},
                        {{"id", "3"}, {"name", "Empresa"}, {"order", "3"}, {"type", "1"}}});
}

Json customFieldValue(const char *id, const char *name, const std::string &item)
{
    return {{"custom_field", {{"id", id}, {"name", name}}}, {"item", item}};
}

} // namespace

const char *const UserGenerator::AdministratorName = "Administrator";

// The multiplication wraps in 64 bits, which is well defined for unsigned values. Adding 1 keeps
// seed 0 from starting at state 0. The photo pool does not depend on the seed.
UserGenerator::UserGenerator(unsigned seed) : FState(seed * 0x9E3779B97F4A7C15ull + 1), FPhotos(PhotoPoolSize)
{}

// A fixed generator (splitmix64), so the data is the same with every compiler.
std::uint32_t UserGenerator::next()
{
    std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return std::uint32_t((z ^ (z >> 31)) >> 16);
}

int UserGenerator::pick(int count)
{
    // The count must be above zero, as it is the divisor. The remainder is taken unsigned, so the
    // result is not negative.
    return int(next() % std::uint32_t(count));
}

std::string UserGenerator::digits(int count)
{
    // The result is text of a fixed length and may start with zeros.
    std::string text;
    for (int index = 0; index < count; ++index)
        text += char('0' + pick(10));
    return text;
}

std::string UserGenerator::userIdFor(int index, int userCount) const
{
    // With 10 users oddStart is 10 - 3 + 1 = 8, so users 8, 9 and 10 get the three odd ids. Sites
    // with fewer than 10 users keep plain numbers throughout.
    const int oddStart = userCount - OddUserIdCount + 1;
    if (userCount >= 10 && index >= oddStart)
        return OddUserIds[index - oddStart];
    return std::to_string(index);
}

std::string UserGenerator::personName()
{
    std::string name = std::string(pickFrom(FirstNames)) + " " + pickFrom(Surnames);
    if (pick(2) == 0)
        name += std::string(" ") + pickFrom(Surnames);
    return name;
}

void UserGenerator::generate(UserStore &store, CardStore &siteCards, int userCount, int spareCardCount)
{
    const GroupTree &groups = store.groups();
    const std::vector<UserGroup> choices = groups.groups();
    store.setCustomFields(customFieldRows());
    for (int index = 1; index <= userCount; ++index) {
        const std::string userId = userIdFor(index, userCount);
        // The administrator uses no random draw and belongs to group 1, which must exist because
        // the result of find is dereferenced. This user's id is "1" for any site size.
        if (index == 1) {
            Json admin = blankUserRecord(userId, *groups.find(1));
            admin["name"] = AdministratorName;
            admin["password_exists"] = "true";
            store.storeRecord(admin, nullptr);
            continue;
        }
        // Skips the first entry, "All Users", so the others land in a group below it. With 12
        // groups, pick(11) gives 0 to 10 and the index runs from 1 to 11. At least two groups are
        // needed.
        const UserGroup &group = choices[1 + std::size_t(pick(int(choices.size()) - 1))];
        Json user = blankUserRecord(userId, group);
        const std::string name = index == LongNameIndex ? LongName : personName();
        user["name"] = name;
        user["disabled"] = pick(25) == 0 ? "true" : "false";
        if (pick(8) == 0)
            user["start_datetime"] = "2023-09-01T08:00:00.00+02:00";
        if (pick(20) == 0) {
            // The date has passed, so the expired flag is set along with it; nothing here derives
            // one from the other.
            user["expiry_datetime"] = "2024-06-30T23:59:00.00+02:00";
            user["expired"] = "true";
        }
        if (pick(4) != 0) {
            const std::size_t space = name.find(' ');
            user["email"] = mailPart(name.substr(0, space)) + "." + mailPart(name.substr(space + 1)) +
                            std::to_string(index) + "@example.com";
        }
        if (pick(3) != 0)
            user["phone"] = "+34 6" + digits(2) + " " + digits(3) + " " + digits(3);
        user["user_title"] = pickFrom(Titles);
        user["department"] = pickFrom(Departments);
        // Stays null for about two users in three. The others share a picture from the pool
        // instead of holding a copy.
        std::shared_ptr<const std::string> photo;
        if (pick(3) == 0) {
            photo = FPhotos.photo(pick(FPhotos.count()));
            user["photo_exists"] = "true";
        }
        user["pin_exists"] = pick(2) ? "true" : "false";
        user["password_exists"] = pick(5) == 0 ? "true" : "false";
        // Numbers and flags are written as text, the form blankUserRecord gives them.
        user["last_modified"] = std::to_string(1 + pick(500));
        user["face_count"] = std::to_string(pick(3));
        user["fingerprint_template_count"] = std::to_string(pick(3));

        Json &fields = user["user_custom_fields"];
        const std::string dni = digits(8);
        // The check letter is picked by the number's remainder modulo 23: 12345678 leaves 14,
        // which selects "Z".
        fields.push_back(customFieldValue("1", "DNI", dni + DniLetters[std::stoul(dni) % 23]));
        if (pick(2) == 0)
            fields.push_back(customFieldValue("2", "Matrícula", digits(4) + " BCN"));
        fields.push_back(customFieldValue("3", "Empresa", pickFrom(Companies)));

        Json &cards = user["cards"];
        // Each card owns a block of a thousand numbers: the first, with a draw of 57, becomes
        // 3000001057, and the second starts from 3000002000. The random part stays below 1000 and
        // so cannot reach the next block.
        for (int card = pick(3); card > 0; --card) {
            // Unique by the running count, as the server allows a card number once.
            const std::string number =
                std::to_string(3000000000ull + ++FCardsMade * 1000ull + unsigned(pick(1000)));
            // The card store gets the card with its owner's id and name, and the row made from the
            // result goes into the user's record, so both describe the same card.
            cards.push_back(cardRow(siteCards.add(number, pick(3) == 0, userId, name), false));
        }
        // Taken from the finished array, so the count and the rows agree.
        user["card_count"] = std::to_string(cards.size());
        store.storeRecord(user, std::move(photo));
    }
    // Longer numbers than the users' cards, so the two never meet.
    for (int index = 0; index < spareCardCount; ++index)
        siteCards.registerCard(std::to_string(9000000000000ull + unsigned(index)), index % 4 == 0);
}

} // namespace bs2sim
