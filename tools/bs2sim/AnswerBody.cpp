/*
 * Keeps an answer as a list of shared pieces, with the running end of each in FEnds, so any range
 * can be written out without first joining them.
 */
#include "AnswerBody.h"

#include <algorithm>

namespace bs2sim {

AnswerBody::AnswerBody(std::string text)
{
    append(std::move(text));
}

void AnswerBody::append(std::shared_ptr<const std::string> piece)
{
    // Must come before the move below, which empties the pointer.
    FEnds.push_back(size() + piece->size());
    FPieces.push_back(std::move(piece));
}

void AnswerBody::append(std::string text)
{
    append(std::make_shared<const std::string>(std::move(text)));
}

void AnswerBody::writeTo(std::size_t offset, std::size_t length,
                         const std::function<void(const char *, std::size_t)> &write) const
{
    // Finds the first piece ending after offset. With ends 3 and 8, offset 3 gives the second
    // piece, and start becomes 3 - (8 - 5) = 0.
    auto end = std::upper_bound(FEnds.begin(), FEnds.end(), offset);
    for (std::size_t index = std::size_t(end - FEnds.begin()); length > 0 && index < FPieces.size();
         ++index) {
        const std::string &piece = *FPieces[index];
        const std::size_t start = offset - (FEnds[index] - piece.size());
        const std::size_t count = std::min(length, piece.size() - start);
        write(piece.data() + start, count);
        offset += count;
        length -= count;
    }
}

std::string AnswerBody::text() const
{
    std::string whole;
    whole.reserve(size());
    writeTo(0, size(), [&whole](const char *data, std::size_t count) { whole.append(data, count); });
    return whole;
}

} // namespace bs2sim
