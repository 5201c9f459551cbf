#pragma once

#include "SamplePhotos.h"

#include <cstdint>
#include <string>

namespace bs2sim {

class CardStore;
class UserStore;

// Fills the stores with a made-up site: the same seed gives the same users, cards, custom fields
// and photos.
class UserGenerator
{
public:
    explicit UserGenerator(unsigned seed);

    void generate(UserStore &store, CardStore &siteCards, int userCount, int spareCardCount = 0);

    static const char *const AdministratorName;

private:
    std::uint32_t next();
    int pick(int count); // 0 .. count-1
    template <std::size_t N> const char *pickFrom(const char *const (&choices)[N])
    {
        return choices[pick(int(N))];
    }
    std::string userIdFor(int index, int userCount) const;
    std::string personName();
    std::string digits(int count);

    std::uint64_t FState;
    SamplePhotos FPhotos;
    unsigned long long FCardsMade = 0;
};

} // namespace bs2sim
