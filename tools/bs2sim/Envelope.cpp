/*
 * Builds the answers of the simulator: each helper puts the response envelope into JSON and wraps
 * the text with its HTTP status.
 */
#include "Envelope.h"

namespace bs2sim {

namespace {
const char *const SupportLink = "https://support.supremainc.com/en/support/home";
}

Json envelope(const std::string &code, const std::string &message)
{
    Json answer;
    answer["Response"] = {{"code", code}, {"link", SupportLink}, {"message", message}};
    return answer;
}

Json successEnvelope()
{
    return envelope(Code::Success, "Success");
}

Answer textAnswer(int status, std::string body)
{
    return Answer{status, std::make_shared<const AnswerBody>(std::move(body)), {}};
}

Answer successAnswer(Json body)
{
    // The body is a copy, so the caller's JSON stays unchanged; a "Response" already in it is
    // overwritten.
    body["Response"] = successEnvelope()["Response"];
    return textAnswer(200, body.dump());
}

Answer failureAnswer(int status, const std::string &code, const std::string &message)
{
    return textAnswer(status, envelope(code, message).dump());
}

} // namespace bs2sim
