// A second copy of the program as far as the settings file is concerned: writes
// `count` integer values named "<prefix>-<n>" into the settings folder, one write
// each, so a test can run two of them at once against the same file.
#include "base/RegistryAccessor.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <settings folder> <prefix> <count>\n", argv[0]);
        return 2;
    }
    try {
        std::string whyNot;
        const auto folder = OpenSettingsFolder(argv[1], true, whyNot);
        if (!folder) {
            std::fprintf(stderr, "%s\n", whyNot.c_str());
            return 1;
        }
        const int count = std::atoi(argv[3]);
        for (int n = 0; n < count; ++n)
            folder->WriteInteger(std::string(argv[2]) + "-" + std::to_string(n), n);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
