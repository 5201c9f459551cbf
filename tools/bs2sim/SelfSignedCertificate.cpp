/*
 * Makes a key and a certificate signed with that same key, then stores both as PEM files for as
 * long as the object lives. The constructor builds both in memory before it creates the folder, so
 * a failure up to there leaves nothing on disk. The steps that check for failure report it through
 * one function that throws, and the OpenSSL objects are freed by their smart pointers on the way
 * out. The destructor deletes the files and then the folder.
 */
#include "SelfSignedCertificate.h"

#include "base/Exception.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace bs2sim {

namespace {

constexpr long ValidDays = 365;

// The free function is part of the type, so the pointers below need no deleter passed to them.
template <typename T, void (*Free)(T *)> struct Deleter
{
    void operator()(T *pointer) const { Free(pointer); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

[[noreturn]] void fail(const char *what)
{
    throw Exception(QString("Cannot make the simulator's HTTPS certificate (%1). Check the OpenSSL "
                            "installation and that the temporary folder is writable.")
                        .arg(what));
}

void addExtension(X509 *certificate, int nid, const char *value)
{
    // The certificate is given as both issuer and subject, as it signs itself. No configuration
    // database is set, because the values are complete in themselves.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // X509_add_ext stores a copy, so the smart pointer still frees its own extension. The position
    // -1 appends.
    if (!extension || !X509_add_ext(certificate, extension.get(), -1))
        fail("extension");
}

CertificatePtr makeCertificate(EVP_PKEY *key, const std::string &hostName)
{
    CertificatePtr certificate(X509_new());
    if (!certificate)
        fail("certificate");
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the number stays below 2^127 and is encoded in at most 16 bytes,
    // without an extra leading zero byte.
    serial[0] &= 0x7f;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // Starting an hour in the past lets a client whose clock runs slightly behind accept the
    // certificate at once. The end is counted from now, not from this start.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), ValidDays * 24 * 3600);
    // This is the certificate's own name object, not a copy: the entries added below go straight
    // into the certificate, and it must not be freed here.
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("bs2sim"), -1,
                               -1, 0);
    const std::string commonName = hostName.empty() ? "localhost" : hostName;
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1, 0);
    // The issuer is copied from the subject, so both name entries must be in place before this
    // call.
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key);
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
    // Clients compare the address they connected to with these names, and a numeric address needs
    // an IP entry. A given host name replaces both defaults: "sim.test" yields just
    // "DNS:sim.test".
    const std::string alternativeNames = hostName.empty() ? "IP:127.0.0.1,DNS:localhost" : "DNS:" + hostName;
    addExtension(certificate.get(), NID_subject_alt_name, alternativeNames.c_str());
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above; a later change would invalidate it.
    if (!X509_sign(certificate.get(), key, EVP_sha256()))
        fail("signature");
    return certificate;
}

// A fresh folder in the temporary folder that only this user may enter.
std::filesystem::path makePrivateFolder()
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    for (int attempt = 0; !error && attempt < 8; ++attempt) {
        unsigned char random[8];
        if (RAND_bytes(random, sizeof random) != 1)
            break;
        std::string name = "bs2sim-";
        // Each byte gives two hexadecimal digits, so 0xa7 becomes "a7" and the name ends in 16
        // digits.
        for (const unsigned char byte : random) {
            name += "0123456789abcdef"[byte >> 4];
            name += "0123456789abcdef"[byte & 15];
        }
        const fs::path folder = temporary / name;
        if (!fs::create_directory(folder, error))
            continue; // taken by another
        // Nothing is in it yet, and nobody else can add anything: it holds the private key.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
        if (!error)
            return folder;
        // A folder that could not be restricted is not used for the key; it is removed and no
        // other name is tried.
        fs::remove(folder, error);
        break;
    }
    // Reached when there is no temporary folder, no random bytes, no folder could be created or
    // restricted, or all eight names were taken.
    fail("temporary folder");
}

template <typename Write> void writePem(const std::filesystem::path &path, Write write)
{
    FILE *file = std::fopen(path.string().c_str(), "w");
    if (!file)
        fail("file");
    std::error_code error;
    // The permissions are narrowed while the file is still empty, so the key is not written if
    // that fails.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, error);
    const bool written = !error && write(file);
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // too, since buffered data may reach the disk only now and a full disk shows up here.
    if (std::fclose(file) != 0 || !written)
        fail("file");
}

} // namespace

SelfSignedCertificate::SelfSignedCertificate(const std::string &hostName)
{
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        fail("key");
    CertificatePtr certificate = makeCertificate(key.get(), hostName);

    const std::filesystem::path folder = makePrivateFolder();
    FFolder = folder.string();
    FCertificateFile = (folder / "certificate.pem").string();
    FKeyFile = (folder / "key.pem").string();
    writePem(FKeyFile, [&](FILE *file) {
        // No cipher and no passphrase: the key is stored unencrypted, so whoever loads it needs no
        // password, and the folder and file permissions protect it.
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    writePem(FCertificateFile, [&](FILE *file) { return PEM_write_X509(file, certificate.get()) == 1; });
}

SelfSignedCertificate::~SelfSignedCertificate()
{
    std::error_code ignored; // a file already gone is fine
    // The files go before the folder, because a folder that is not empty cannot be removed. The
    // error_code overloads keep file system errors from throwing out of the destructor.
    std::filesystem::remove(FKeyFile, ignored);
    std::filesystem::remove(FCertificateFile, ignored);
    std::filesystem::remove(FFolder, ignored);
}

} // namespace bs2sim
