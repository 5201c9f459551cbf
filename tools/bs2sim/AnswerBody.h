#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bs2sim {

// The text of an answer as a sequence of shared pieces: a list answer of a large site is sent
// straight from the stored records instead of being copied into one string.
class AnswerBody
{
public:
    AnswerBody() = default;
    explicit AnswerBody(std::string text);

    void append(std::shared_ptr<const std::string> piece);
    void append(std::string text);

    std::size_t size() const { return FEnds.empty() ? 0 : FEnds.back(); }
    // Hands `length` bytes from `offset` on to `write`, piece by piece.
    void writeTo(std::size_t offset, std::size_t length,
                 const std::function<void(const char *, std::size_t)> &write) const;
    std::string text() const;

private:
    std::vector<std::shared_ptr<const std::string>> FPieces;
    std::vector<std::size_t> FEnds; // where each piece ends in the whole text
};

} // namespace bs2sim
