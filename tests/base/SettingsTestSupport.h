#pragma once

// Qt-free helpers of the settings backend tests (also built with mingw).

#include <functional>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <filesystem>
#include <stdlib.h>
#endif

// The failure text of `call`, or "(no failure)".
inline std::string FailureText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "(no failure)";
}

#ifndef _WIN32
// A new empty folder under the system's temporary folder, removed with everything in it.
class TTempFolder
{
public:
    TTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pictora-settings-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        FPath = pattern;
    }
    ~TTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempFolder(const TTempFolder &) = delete;
    TTempFolder &operator=(const TTempFolder &) = delete;

    const std::filesystem::path &Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};
#endif
