#pragma once

#include "AnswerBody.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace bs2sim {

using Json = nlohmann::ordered_json;

// The server's answer codes ("code" of the envelope); "0" is success.
namespace Code {
inline const char *const Success = "0";
inline const char *const LoginRequired = "10";
inline const char *const LoginFailed = "11";
inline const char *const BadRequest = "400";
inline const char *const NotFound = "404";
inline const char *const Conflict = "409";
} // namespace Code

// {"Response": {"code", "link", "message"}} as the server closes every answer.
Json envelope(const std::string &code, const std::string &message);
Json successEnvelope();

// One answer of the simulator: status, JSON text and extra headers.
struct Answer
{
    int status = 200;
    std::shared_ptr<const AnswerBody> body;
    std::vector<std::pair<std::string, std::string>> headers;
};

Answer textAnswer(int status, std::string body);
// 200 with `body` closed by the success envelope.
Answer successAnswer(Json body);
Answer failureAnswer(int status, const std::string &code, const std::string &message);

} // namespace bs2sim
