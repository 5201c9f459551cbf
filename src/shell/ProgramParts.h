#pragma once

#include "camera/Camera.h"
#include "encoder/RDW125.h"

class TCardLog;
class TDM_BS2API;
class TdmDDBB;

// What the screens share, made once where the program starts (or a test) and handed to the main
// window: the template store and the card log kept in it, the server client, and where the reader's
// port and the camera's pictures come from.
struct TProgramParts
{
    TdmDDBB &templates;
    TCardLog &cardLog;
    TDM_BS2API &server;                      // logged in by the configuration page
    TRDW125SerialOpener serialOpener;        // empty: the serial port the command line names
    TFCamera::TSourceFactory captureFactory; // empty: the "camera-source" setting decides
};
