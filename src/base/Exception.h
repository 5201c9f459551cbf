#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <stdexcept>
#include <string_view>

// The one failure type of the program: a readable message that every layer
// passes on (adding context where it has some) and screens show as "Error:".
class Exception : public std::runtime_error
{
public:
    explicit Exception(const QString &message) : std::runtime_error(message.toStdString()), FMessage(message)
    {}

    const QString &Message() const { return FMessage; }

    // Outside text quoted in a message: whole when it is short, otherwise its
    // beginning marked as an excerpt ("… (1000000 characters)"), so that a huge
    // bad value never floods a message.
    static constexpr qsizetype ExcerptLength = 60;
    static QString Excerpt(QStringView text, qsizetype keep = ExcerptLength)
    {
        if (text.size() <= keep)
            return text.toString();
        return Marked(text.left(keep), text.size());
    }
    // The same for UTF-8 text, decoding only the part that is quoted.
    static QString Excerpt(std::string_view utf8, qsizetype keep = ExcerptLength)
    {
        // A character takes at most four bytes.
        const size_t head = std::min(utf8.size(), size_t(keep) * 4);
        const QString start = QString::fromUtf8(utf8.data(), qsizetype(head));
        if (head == utf8.size() && start.size() <= keep)
            return start;
        qsizetype length = 0; // in UTF-16 units, as QString counts
        for (const char c : utf8) {
            const auto byte = static_cast<unsigned char>(c);
            length += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
        }
        return Marked(QStringView(start).left(keep), length);
    }

private:
    static QString Marked(QStringView start, qsizetype length)
    {
        // Never end on half of a character that needs two UTF-16 units.
        if (!start.isEmpty() && start.back().isHighSurrogate())
            start.chop(1);
        return start.toString() + QStringLiteral("\u2026 (%1 characters)").arg(length);
    }

    QString FMessage;
};
