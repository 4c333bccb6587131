#pragma once
// The application's folders, all under one data directory chosen at start:
// Documents, Library/Caches, Library/Preferences (the user defaults).

#include <string>

namespace plat {

class AppDirs {
public:
    // Creates the folders; the user defaults and the keychain move with it.
    static void setDataDirectory(const std::string& dir);
    static const std::string& dataDirectory();
    static std::string documents();
    static std::string library();
    static std::string caches();
    static std::string preferences();
    static std::string defaultsFile();
    // Owner-only folder for secrets.
    static std::string privateDirectory();
    // The default data directory of the program: $XDG_DATA_HOME/guideapp or ~/.local/share/guideapp.
    static std::string defaultDataDirectory();
};

// Creates a folder and its parents; false when it cannot.
bool makeDirectories(const std::string& path, unsigned mode = 0755);
// Writes a file through a temporary file and a rename, so a crash never leaves half a file.
bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0644);
bool readFile(const std::string& path, std::string& out);
bool fileExists(const std::string& path);
bool removeFile(const std::string& path);
// Total size in bytes of the regular files under a folder.
long long directorySize(const std::string& path);
// Removes everything inside a folder, keeping the folder.
void clearDirectory(const std::string& path);

}  // namespace plat
