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

// Bottom panel
inline constexpr TSettingKey Language{"language", TSettingKind::String, "ENG"};
inline constexpr TSettingKey Help{"help", TSettingKind::String, ""}; // a JSON array, written from outside

// Template file; the default is the public documents folder + "Pictora_BBDD.db"
inline constexpr TSettingKey DatabasePath{"ddbb_path_with_filename", TSettingKind::String, ""};
inline constexpr TSettingKey LastCard{"last-card", TSettingKind::String, "card-1"};

// Camera dialog
inline constexpr TSettingKey CameraDevice{"nDevice", TSettingKind::Integer, "-1"};
inline constexpr TSettingKey CameraResolutionPrefix{"nResolution_", TSettingKind::Integer,
                                                    ""}; // + device index
inline constexpr TSettingKey CameraBrightness{"Brightness", TSettingKind::Float, "0"};
inline constexpr TSettingKey CameraContrast{"Contrast", TSettingKind::Float, "1.5"};
inline constexpr TSettingKey CropFramePrefix{"RCapture", TSettingKind::Float, ""}; // + ".Position.X", ...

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

} // namespace Setting
