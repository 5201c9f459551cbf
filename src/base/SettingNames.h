#pragma once

// Every setting of the program: its name in the settings folder, its kind and its default.
// No other file spells a setting name.
enum class TSettingKind
{
    String,
    Integer,
    Boolean,
    Float
};

struct TSettingKey
{
    const char *Name;
    TSettingKind Kind;
    const char *Default; // as text; "" when the reader decides (see the reader)
};

namespace Setting {

// A number's default as its readers take it: the table's text read as a decimal number.
constexpr double NumberDefault(const TSettingKey &key)
{
    const char *c = key.Default;
    const bool negative = *c == '-';
    c += negative ? 1 : 0;
    double value = 0, scale = 1;
    bool fraction = false;
    for (; *c; ++c) {
        if (*c == '.') {
            fraction = true;
            continue;
        }
        value = value * 10 + (*c - '0');
        scale *= fraction ? 10 : 1;
    }
    return (negative ? -value : value) / scale;
}

// Bottom panel
inline constexpr TSettingKey Language{"language", TSettingKind::String, "ENG"};
inline constexpr TSettingKey Help{"help", TSettingKind::String, ""}; // a JSON array, written from outside

// Template file; the default is the public documents folder + "Pictora_BBDD.db"
inline constexpr TSettingKey DatabasePath{"ddbb_path_with_filename", TSettingKind::String, ""};
inline constexpr TSettingKey LastCard{"last-card", TSettingKind::String, "card-1"};
// The card screen offers the back side of a template for design
inline constexpr TSettingKey DesignBackSide{"design-back-side", TSettingKind::Boolean, "1"};
// Frames dragged on the card snap to its lines and to the other frames (Alt held: not this once)
inline constexpr TSettingKey DesignSnap{"design-snap", TSettingKind::Boolean, "1"};

// Several desks: the database server that holds the shared card log and templates; no host: the file
inline constexpr TSettingKey DbServerHost{"db-server-host", TSettingKind::String, ""};
inline constexpr TSettingKey DbServerPort{"db-server-port", TSettingKind::String, "5432"};
inline constexpr TSettingKey DbServerDatabase{"db-server-database", TSettingKind::String, "pictora"};
inline constexpr TSettingKey DbServerUser{"db-server-user", TSettingKind::String, "pictora"};
// Scrambled; empty: libpq's own password file
inline constexpr TSettingKey DbServerPassword{"db-server-password", TSettingKind::String, ""};
// The certificate authority of the server's certificate
inline constexpr TSettingKey DbServerCaFile{"db-server-ca-file", TSettingKind::String, ""};
inline constexpr TSettingKey DbServerVerify{"db-server-verify-certificate", TSettingKind::Boolean, "1"};
// The name this desk's rows and saves carry; empty: the computer's name
inline constexpr TSettingKey DeskName{"desk-name", TSettingKind::String, ""};

// Printing: a JSON object of printer name -> {"x", "y": tenths of a millimetre, "scale": per mille}
inline constexpr TSettingKey PrinterCalibration{"printer-calibration", TSettingKind::String, ""};
// The printer whose calibration PDF exports take; empty: none
inline constexpr TSettingKey PdfCalibrationPrinter{"pdf-calibration-printer", TSettingKind::String, ""};

// Camera dialog
inline constexpr TSettingKey CameraDevice{"nDevice", TSettingKind::Integer, "-1"};
inline constexpr TSettingKey CameraResolutionPrefix{"nResolution_", TSettingKind::Integer,
                                                    ""}; // + device index
inline constexpr TSettingKey CameraBrightness{"Brightness", TSettingKind::Float, "0"};
inline constexpr TSettingKey CameraContrast{"Contrast", TSettingKind::Float, "1.5"};
inline constexpr TSettingKey CropFramePrefix{"RCapture", TSettingKind::Float, ""}; // + one of the suffixes
inline constexpr const char *CropFrameSuffixes[] = {".Position.X", ".Position.Y", ".Width", ".Height"};
// "synthetic": the program's own test camera (demo, tests); anything else: the computer's cameras
inline constexpr TSettingKey CameraSource{"camera-source", TSettingKind::String, ""};
inline constexpr const char *CameraSourceSynthetic = "synthetic";
// The crop frame places itself on the face found (0: the operator places it); the face's height
// and the eyes' line from the top, as shares of the photo's height
inline constexpr TSettingKey FaceFramingOn{"face-framing", TSettingKind::Boolean, "1"};
inline constexpr TSettingKey FaceHeightShare{"face-height-share", TSettingKind::Float, "0.6"};
inline constexpr TSettingKey EyeLineShare{"eye-line-share", TSettingKind::Float, "0.4"};

// Cards written by the assign-card dialog: registered on the server and added to the user's cards
inline constexpr TSettingKey RegisterWrittenCards{"register-written-cards", TSettingKind::Boolean, "0"};
// The server's card type a registered card gets, as "id/type"; empty: none chosen
inline constexpr TSettingKey RegisterCardType{"register-card-type", TSettingKind::String, ""};
// The server's Wiegand format id a registered card gets; empty: none chosen
inline constexpr TSettingKey RegisterWiegandFormat{"register-wiegand-format", TSettingKind::String, ""};

// Main window geometry
inline constexpr TSettingKey WindowLeft{"Left", TSettingKind::Integer, "0"};
inline constexpr TSettingKey WindowTop{"Top", TSettingKind::Integer, "0"};
inline constexpr TSettingKey WindowWidth{"Width", TSettingKind::Integer, ""};   // the design width
inline constexpr TSettingKey WindowHeight{"Height", TSettingKind::Integer, ""}; // the design height
inline constexpr TSettingKey WindowState{"WindowState", TSettingKind::Integer, "0"};

// Server connection
inline constexpr TSettingKey ApiProtocol{"bs2-api-protocol", TSettingKind::String, "https"};
inline constexpr TSettingKey ApiIp{"bs2-api-ip", TSettingKind::String, ""}; // empty: this computer's address
inline constexpr TSettingKey ApiUrl{"bs2-api-url", TSettingKind::String, ""};
inline constexpr TSettingKey ApiPort{"bs2-api-port", TSettingKind::String, ""};      // empty: 443 or 80
inline constexpr TSettingKey ApiTaPort{"bs2-api-ta-port", TSettingKind::String, ""}; // empty: 3002 or 3000
inline constexpr TSettingKey ApiTaUrl{"bs2-api-ta-url", TSettingKind::String, ""};
inline constexpr TSettingKey UserId{"bs2-userid", TSettingKind::String, ""};
inline constexpr TSettingKey Password{"bs2-password", TSettingKind::String, ""}; // scrambled
inline constexpr TSettingKey ApiCaFile{"bs2-api-ca-file", TSettingKind::String, ""};
inline constexpr TSettingKey ApiTimeout{"bs2-api-timeout", TSettingKind::Integer, "30"}; // seconds
// Seconds a whole answer may take; a large one that keeps arriving is given more (see TRESTClient)
inline constexpr TSettingKey ApiRequestLimit{"bs2-api-request-limit", TSettingKind::Integer, "60"};
// The server certificate the operator trusted despite its name or issuer: "host:port sha256-hex"
inline constexpr TSettingKey ApiTrustedCertificate{"bs2-api-trusted-certificate", TSettingKind::String, ""};

// The password codec's key; empty: the built-in key
inline constexpr TSettingKey PasswordSecurityString{"password-security-string", TSettingKind::String, ""};

// Settings builders of the configuration page: the caller gives the name, these parts follow it
inline constexpr TSettingKey TimerPeriodicallyStartTime{"-timer-periodically-start-time",
                                                        TSettingKind::Integer, ""}; // minutes since midnight
inline constexpr TSettingKey TimerPeriodicallyRepetitions{"-timer-periodically-repetitions",
                                                          TSettingKind::Integer, ""};
inline constexpr TSettingKey TimerPeriodicallyDescripcio{"-timer-periodically-descripcio",
                                                         TSettingKind::String, ""};
inline constexpr TSettingKey TimerRepeatedlyFrequency{"-timer-repeatedly-frequency", TSettingKind::Integer,
                                                      ""};
inline constexpr TSettingKey TimerRepeatedlyDescripcio{"-timer-repeatedly-descripcio", TSettingKind::String,
                                                       ""};
inline constexpr TSettingKey ApiType{"-api-type", TSettingKind::String, ""}; // + "-" + account on device tabs
inline constexpr TSettingKey ApiUrlSuffix{"-api-url", TSettingKind::String, ""}; // + "-" + account
inline constexpr TSettingKey ApiName{"-api-name-", TSettingKind::String, ""};    // + account
inline constexpr TSettingKey ApiBasicAuthUsername{"-api-basic-auth-username", TSettingKind::String,
                                                  ""}; // + "-" + account
inline constexpr TSettingKey ApiBasicAuthPassword{"-api-basic-auth-password", TSettingKind::String,
                                                  ""};                          // scrambled; + "-" + account
inline constexpr TSettingKey ApiIpSuffix{"-api-ip-", TSettingKind::String, ""}; // + device
inline constexpr TSettingKey ApiPortSuffix{"-api-port-", TSettingKind::String, "9922"}; // + device
inline constexpr TSettingKey ApiOAuth2GrantType{"-api-oauth2-grant-type", TSettingKind::String, ""};
inline constexpr TSettingKey ApiOAuth2ClientId{"-api-oauth2-client-id", TSettingKind::String, ""};
inline constexpr TSettingKey ApiOAuth2ClientSecret{"-api-oauth2-client-secret", TSettingKind::String,
                                                   ""}; // scrambled

} // namespace Setting
