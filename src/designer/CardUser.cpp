/*
 * Fetches a user through the server API and decodes the photo text it carries, turning a refusal
 * or an undecodable photo into an Exception that names the user.
 */
#include "designer/CardUser.h"

#include "base/Exception.h"
#include "server_api/BS2_API.h"
#include "template_store/Base64.h"

std::unique_ptr<TUser> ReadCardUser(TDM_BS2API &api, const QString &userId)
{
    try {
        auto user = std::make_unique<TUser>();
        TResponse response;
        api.getUser(response, *user, userId);
        if (!response.ok)
            throw Exception("The server did not send user \"" + userId + "\" (code " + response.code +
                            "): " + response.message);
        return user;
    } catch (const Exception &e) {
        // Rethrown as a plain Exception with the message alone, so callers catch one type whether
        // the call raised it or the answer was refused.
        throw Exception(e.Message());
    }
}

QImage ReadCardPhoto(const TUser &user, bool existPhoto)
{
    if (!existPhoto)
        return QImage();
    try {
        return Base64ToImage(user.Photo());
    } catch (const Exception &e) {
        throw Exception("The photo of user \"" + user.UserId() + "\" on the server is not a picture (" +
                        e.Message() + "). The card shows no photo; take a new one or choose a file.");
    }
}
