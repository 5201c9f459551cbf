#pragma once

#include <memory>
#include <string>
#include <vector>

namespace bs2sim {

// A few small portrait pictures (JPEG and PNG in turn, in Base64) shared by the generated users, so that a
// large site does not hold one picture per user.
class SamplePhotos
{
public:
    explicit SamplePhotos(int count);

    int count() const { return int(FPhotos.size()); }
    std::shared_ptr<const std::string> photo(int index) const;

private:
    std::vector<std::shared_ptr<const std::string>> FPhotos;
};

} // namespace bs2sim
