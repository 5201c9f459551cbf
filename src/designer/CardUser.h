#pragma once

#include <QImage>
#include <QString>
#include <memory>

class TDM_BS2API;
class TUser;

// The user whose card is drawn, as the server sends it; raises with the server's reason.
std::unique_ptr<TUser> ReadCardUser(TDM_BS2API &api, const QString &userId);
// The user's photo as the server holds it; null when the user has none. Raises when it is not a picture.
QImage ReadCardPhoto(const TUser &user, bool existPhoto);
