#pragma once

#include <string>

namespace bs2sim {

// A fresh EC P-256 key and a self-signed certificate for 127.0.0.1 and localhost (or for one other
// host name, as a server reached by another address would present), written as PEM files into a
// private temporary folder that goes away with the object.
class SelfSignedCertificate
{
public:
    explicit SelfSignedCertificate(const std::string &hostName = std::string());
    ~SelfSignedCertificate();

    SelfSignedCertificate(const SelfSignedCertificate &) = delete;
    SelfSignedCertificate &operator=(const SelfSignedCertificate &) = delete;

    const std::string &certificateFile() const { return FCertificateFile; }
    const std::string &keyFile() const { return FKeyFile; }

private:
    std::string FFolder;
    std::string FCertificateFile;
    std::string FKeyFile;
};

} // namespace bs2sim
