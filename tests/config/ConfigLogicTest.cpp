// Rules of the configuration page that need no window: reading and writing the
// server connection, the legacy URL, window geometry and path handling.
#include "config/ConnectionSettings.h"
#include "config/Crypt.h"
#include "config/PathParts.h"
#include "config/WindowGeometry.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"

#include "ConfigHome.h"
#include "QtPrinters.h"
#include "TestAddresses.h"

#include <QDir>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Settings folder that the fixture's registry opens inside the temporary home.
const QString Folder = "BS2_PictoraTest";

// Each test gets its own empty settings home.
class SettingsHome : public ::testing::Test
{
protected:
    // The ASSERT stops a test before its body when no home could be made, so test bodies may use
    // reg without checking it for null.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        reg = std::make_unique<TAPIRegistry>(Folder, true);
    }

    // Declared before reg on purpose: members are destroyed in reverse order, so the registry goes
    // first, while its home still exists.
    TScopedConfigHome home;
    std::unique_ptr<TAPIRegistry> reg;
};

// One URL and what parsing must give. The port has three states: text, an empty string when a
// colon is there with nothing after it, and nullptr when there is no colon.
struct LegacyCase
{
    const char *url;
    const char *ip;
    const char *port; // nullptr: no port in the URL
};

class LegacyUrlParse : public ::testing::TestWithParam<LegacyCase>
{
};

TEST_P(LegacyUrlParse, GivesAddressAndPort)
{
    const LegacyCase c = GetParam();
    const TLegacyUrl parsed = TLegacyUrl::Parse(c.url);
    EXPECT_EQ(parsed.IP, QString(c.ip));
    // This tests the pointer, not the text, so the case with port "" lands here and demands a port
    // that is present but empty. The ASSERT comes before the dereference because reading an empty
    // optional is undefined.
    if (c.port) {
        ASSERT_TRUE(parsed.Port.has_value());
        EXPECT_EQ(*parsed.Port, QString(c.port));
    } else {
        EXPECT_FALSE(parsed.Port.has_value());
    }
}

// The upper-case HTTP and /API/ case shows that scheme and path are recognised in either case, and
// the bare address that both may be absent.
INSTANTIATE_TEST_SUITE_P(Urls, LegacyUrlParse,
                         ::testing::Values(LegacyCase{"https://192.168.1.20:443/api/", "192.168.1.20", "443"},
                                           LegacyCase{"HTTP://bs2.local:8080/API/", "bs2.local", "8080"},
                                           LegacyCase{"http://10.0.0.7/api/", "10.0.0.7", nullptr},
                                           LegacyCase{"10.0.0.7", "10.0.0.7", nullptr},
                                           LegacyCase{"https://10.0.0.7:/api/", "10.0.0.7", ""},
                                           // a host name holding "api" must survive the migration
                                           LegacyCase{"https://myapi.example.com:4443/api/",
                                                      "myapi.example.com", "4443"}));

// Loading from a store without values must yield a complete set of defaults. The address is
// compared with IPLocal() and not with a literal, so the test holds for whichever address lister
// is installed.
TEST_F(SettingsHome, EmptyStoreGivesHttpsDefaultsAndTheLocalAddress)
{
    const TConnectionSettings s = TConnectionSettings::Load(*reg);
    EXPECT_TRUE(s.Https);
    EXPECT_EQ(s.Port, "443");
    EXPECT_EQ(s.TAPort, "3002");
    EXPECT_TRUE(s.UserId.isEmpty());
    EXPECT_TRUE(s.Password.isEmpty());
    EXPECT_TRUE(s.CAFile.isEmpty());

    EXPECT_EQ(s.IP, IPLocal());
}

TEST(LocalAddress, FirstIPv4AddressOtherThanLoopbackElseTheFallback)
{
    SetAddressLister([] {
        return QList<QHostAddress>{QHostAddress("::1"), QHostAddress("127.0.0.1"), QHostAddress("fe80::1"),
                                   QHostAddress("192.0.2.7"), QHostAddress("198.51.100.3")};
    });
    EXPECT_EQ(IPLocal(), "192.0.2.7");
    SetAddressLister([] { return QList<QHostAddress>{QHostAddress("::1"), QHostAddress("127.0.0.1")}; });
    EXPECT_EQ(IPLocal(), "127.0.0.1");
    SetAddressLister([] { return QList<QHostAddress>{}; });
    EXPECT_EQ(IPLocal(), "127.0.0.1");
    // The machine's real addresses can't be predicted, so the check accepts any address of the
    // machine, or loopback where there is no network.
    SetAddressLister(&QNetworkInterface::allAddresses);
    const QHostAddress local(IPLocal());
    EXPECT_TRUE(local.isLoopback() || QNetworkInterface::allAddresses().contains(local));
    // Puts the test lister back for the tests that follow. The checks above are EXPECTs, not
    // ASSERTs, so a failing one doesn't skip this line.
    SetAddressLister(TestAddressLister);
}

// A stored protocol text with the scheme and the two default ports that must follow from it.
struct ProtocolCase
{
    const char *stored;
    bool https;
    const char *port;
    const char *taPort;
};

// SettingsHome already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ProtocolSetting : public SettingsHome, public ::testing::WithParamInterface<ProtocolCase>
{
};

// No port is stored here, so both ports come from the protocol alone: 80 and 3000 for http, 443
// and 3002 otherwise. The comparison is exact, so "HTTP" and unknown texts such as "ftp" count as
// https.
TEST_P(ProtocolSetting, OnlyLowerCaseHttpSelectsHttp)
{
    const ProtocolCase c = GetParam();
    reg->WriteString("bs2-api-protocol", c.stored);
    const TConnectionSettings s = TConnectionSettings::Load(*reg);
    EXPECT_EQ(s.Https, c.https);
    EXPECT_EQ(s.Port, QString(c.port));
    EXPECT_EQ(s.TAPort, QString(c.taPort));
}

INSTANTIATE_TEST_SUITE_P(Values, ProtocolSetting,
                         ::testing::Values(ProtocolCase{"http", false, "80", "3000"},
                                           ProtocolCase{"HTTP", true, "443", "3002"},
                                           ProtocolCase{"https", true, "443", "3002"},
                                           ProtocolCase{"ftp", true, "443", "3002"}));

// Load has a side effect here: the port found in the old URL, 8443, is stored during the read,
// while the address is only returned and bs2-api-ip stays absent.
TEST_F(SettingsHome, LegacyUrlWritesThePortAtOnceButNotTheAddress)
{
    reg->WriteString("bs2-api-url", "http://192.168.5.5:8443/api/");
    const TConnectionSettings s = TConnectionSettings::Load(*reg);
    EXPECT_EQ(s.IP, "192.168.5.5");
    EXPECT_EQ(s.Port, "8443");
    EXPECT_EQ(reg->ReadString("bs2-api-port"), "8443");
    EXPECT_FALSE(reg->ValueExists("bs2-api-ip"));
}

// Without a colon after the host, parsing gives no port, so the https default 443 is returned and
// nothing is written to the store.
TEST_F(SettingsHome, LegacyUrlWithoutColonWritesNoPort)
{
    reg->WriteString("bs2-api-url", "https://bs2server/api/");
    const TConnectionSettings s = TConnectionSettings::Load(*reg);
    EXPECT_EQ(s.IP, "bs2server");
    EXPECT_EQ(s.Port, "443");
    EXPECT_FALSE(reg->ValueExists("bs2-api-port"));
}

// Once an address is stored the old URL is ignored as a whole: its port 8443 is not migrated
// either.
TEST_F(SettingsHome, StoredAddressWinsOverLegacyUrl)
{
    reg->WriteString("bs2-api-ip", "10.1.1.1");
    reg->WriteString("bs2-api-url", "http://192.168.5.5:8443/api/");
    const TConnectionSettings s = TConnectionSettings::Load(*reg);
    EXPECT_EQ(s.IP, "10.1.1.1");
    EXPECT_FALSE(reg->ValueExists("bs2-api-port"));
}

// Save also derives two URLs from the fields, one per port: /api/ with Port and /tna/ with TAPort.
// The leading space in the address is there to show that it passes unchanged into the setting and
// both URLs.
TEST_F(SettingsHome, SaveWritesUrlsAndScramblesThePassword)
{
    TConnectionSettings s;
    s.Https = false;
    s.IP = " 10.2.3.4";
    s.Port = "8080";
    s.TAPort = "3000";
    s.UserId = "admin";
    s.Password = "S3cret-pw";
    s.CAFile = "/etc/ca.pem";
    s.Save(*reg);

    EXPECT_EQ(reg->ReadString("bs2-api-protocol"), "http");
    EXPECT_EQ(reg->ReadString("bs2-api-ip"), " 10.2.3.4"); // as typed, not trimmed
    EXPECT_EQ(reg->ReadString("bs2-api-url"), "http:// 10.2.3.4:8080/api/");
    EXPECT_EQ(reg->ReadString("bs2-api-ta-url"), "http:// 10.2.3.4:3000/tna/");
    const QString stored = reg->ReadString("bs2-password");
    EXPECT_FALSE(stored.contains("S3cret"));
    // Compared after decoding, because random filler makes the stored text different at every
    // save.
    EXPECT_EQ(TCrypt::DecodePWDEx(stored, TCrypt::PasswordSecurityString()), "S3cret-pw");

    // Loading must undo the saving field by field, including the password, which comes back in
    // clear.
    const TConnectionSettings back = TConnectionSettings::Load(*reg);
    EXPECT_FALSE(back.Https);
    EXPECT_EQ(back.IP, s.IP);
    EXPECT_EQ(back.Port, s.Port);
    EXPECT_EQ(back.TAPort, s.TAPort);
    EXPECT_EQ(back.UserId, s.UserId);
    EXPECT_EQ(back.Password, s.Password);
    EXPECT_EQ(back.CAFile, s.CAFile);
}

// The codec uses two key characters for each text character. A single one is half a pair, and Load
// must pass on the codec's failure value instead of throwing or returning an empty password.
TEST_F(SettingsHome, UndecodablePasswordGivesTheCodecFailureValue)
{
    reg->WriteString("bs2-password", QString(TCrypt::PasswordSecurityString().at(0)));
    EXPECT_EQ(TConnectionSettings::Load(*reg).Password, TCrypt::DecodeFailure());
}

// A way to prepare the store, and the timeout that must be read from it afterwards.
struct TimeoutCase
{
    const char *name;
    std::function<void(TAPIRegistry &)> store;
    int seconds;
};

// Only a stored integer other than zero is taken from these cases: 5 gives 5, while 0 and the
// string "5" both give 30.
TEST_F(SettingsHome, TransferTimeoutFallsBackToThirtySeconds)
{
    const TimeoutCase cases[] = {
        {"missing", [](TAPIRegistry &) {}, 30},
        {"set", [](TAPIRegistry &r) { r.WriteInteger("bs2-api-timeout", 5); }, 5},
        {"zero", [](TAPIRegistry &r) { r.WriteInteger("bs2-api-timeout", 0); }, 30},
        {"text", [](TAPIRegistry &r) { r.WriteString("bs2-api-timeout", "5"); }, 30},
    };
    for (const TimeoutCase &c : cases) {
        // All cases share one registry, so the value of the case before must go first, or it could
        // be read again.
        reg->DeleteValue("bs2-api-timeout");
        c.store(*reg);
        EXPECT_EQ(TransferTimeoutSetting(*reg), c.seconds) << c.name;
    }
}

// Each value has its own fallback: the width comes from the 798 passed to Read, while Top and
// WindowState become 0. One bad value must not discard the good ones beside it.
TEST_F(SettingsHome, GeometryValuesFallBackOneByOne)
{
    reg->WriteInteger("Left", 40);
    reg->WriteString("Top", "12"); // wrong type: falls back alone
    reg->WriteInteger("Height", 600);
    const TWindowGeometry g = TWindowGeometry::Read(*reg, 798, 535);
    EXPECT_EQ(g.Left, 40);
    EXPECT_EQ(g.Top, 0);
    EXPECT_EQ(g.Width, 798);
    EXPECT_EQ(g.Height, 600);
    EXPECT_EQ(g.WindowState, 0);
}

TEST_F(SettingsHome, GeometryRoundTrip)
{
    const TWindowGeometry written{-20, 30, 1024, 700, 2};
    written.Write(*reg);
    // The fallback sizes of 1 differ from the written ones, so a value that was lost would show
    // up.
    const TWindowGeometry read = TWindowGeometry::Read(*reg, 1, 1);
    EXPECT_EQ(read.Left, -20);
    EXPECT_EQ(read.Top, 30);
    EXPECT_EQ(read.Width, 1024);
    EXPECT_EQ(read.Height, 700);
    EXPECT_EQ(read.WindowState, 2);
}

// A stored geometry, the desktop it meets, and the position expected afterwards.
struct DesktopCase
{
    const char *what;
    QRect desktop;
    TWindowGeometry stored;
    int left, top;
};

// Each axis is judged by itself: a position stays if the whole window fits, otherwise it becomes
// 0. On 1920 pixels, 1120 + 800 just fits, but 1500 + 800 = 2300 does not, so Left becomes 0 and
// Top stays 50. With a monitor on the left the fallback is still 0, not the desktop's edge at
// -1280.
TEST(WindowGeometry, KeptOnTheDesktop)
{
    const QRect single(0, 0, 1920, 1080);
    const QRect leftMonitor(-1280, 0, 3200, 1080); // a second monitor left of the primary one
    const DesktopCase cases[] = {
        {"inside", single, {100, 50, 800, 500, 0}, 100, 50},
        {"touching the edges", single, {1120, 580, 800, 500, 0}, 1120, 580},
        {"off to the right", single, {1500, 50, 800, 500, 0}, 0, 50},
        {"off the bottom", single, {100, 900, 800, 500, 0}, 100, 0},
        {"left of the desktop", single, {-10, -5, 800, 500, 0}, 0, 0},
        {"on the left monitor", leftMonitor, {-1000, 10, 800, 500, 0}, -1000, 10},
        {"past the right of two monitors", leftMonitor, {1500, 10, 800, 500, 0}, 0, 10},
    };
    for (const DesktopCase &c : cases) {
        // KeepOnDesktop changes its object in place; working on a copy keeps the stored size for
        // the comparison below.
        TWindowGeometry g = c.stored;
        g.KeepOnDesktop(c.desktop);
        EXPECT_EQ(g.Left, c.left) << c.what;
        EXPECT_EQ(g.Top, c.top) << c.what;
        EXPECT_EQ(g.Width, c.stored.Width) << c.what;
        EXPECT_EQ(g.Height, c.stored.Height) << c.what;
    }
}

// The separator itself belongs to neither part: "folder/" gives "folder" and an empty name.
// Without a separator the whole text is the file name and the folder is empty.
TEST(PathParts, SplitsAtTheLastSeparatorOfEitherKind)
{
    const struct
    {
        const char *path, *folder, *file;
    } cases[] = {
        {"C:\\Users\\Public\\Documents\\Pictora_BBDD.db", "C:\\Users\\Public\\Documents", "Pictora_BBDD.db"},
        {"/home/op/Documents/Pictora_BBDD.db", "/home/op/Documents", "Pictora_BBDD.db"},
        {"C:\\data/cards\\x.db", "C:\\data/cards", "x.db"},
        {"D:/mixed\\x.db", "D:/mixed", "x.db"},
        {"Pictora_BBDD.db", "", "Pictora_BBDD.db"},
        {"folder/", "folder", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const TPathParts parts = TPathParts::Split(c.path);
        EXPECT_EQ(parts.Folder, QString(c.folder)) << c.path;
        EXPECT_EQ(parts.FileName, QString(c.file)) << c.path;
    }
}

TEST(PathParts, EnsureFolderCreatesOneLevelOrSaysWhy)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The message is searched for this exact text later on, so the path is built with the
    // platform's own separators.
    const QString oneLevel = QDir::toNativeSeparators(root.filePath("cards"));
    EnsureFolderExists(oneLevel);
    EXPECT_TRUE(QDir(root.filePath("cards")).exists());
    EnsureFolderExists(oneLevel); // already there: nothing to do

    const QString twoLevels = QDir::toNativeSeparators(root.filePath("missing/cards"));
    try {
        EnsureFolderExists(twoLevels);
        // FAIL records the failure and returns without throwing, so the catch below can't swallow
        // it.
        FAIL() << "a folder below a missing one was created";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(twoLevels)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("could not be created"));
    }
    // The refused call must leave nothing behind, not even the upper folder.
    EXPECT_FALSE(QDir(root.filePath("missing")).exists());
}

} // namespace
