#pragma once

#include <QString>
#include <stdexcept>

// The one failure type of the program: a readable message that every layer
// passes on (adding context where it has some) and screens show as "Error:".
class Exception : public std::runtime_error
{
public:
    explicit Exception(const QString &message) : std::runtime_error(message.toStdString()), FMessage(message)
    {}

    const QString &Message() const { return FMessage; }

private:
    QString FMessage;
};
