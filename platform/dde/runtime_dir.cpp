// The per-user directory of DDE sockets.
#include "dde/runtime_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace w16::dde {

namespace {

std::string UserName()
{
    // The name as the system knows it, not $USER, which anyone can set; the
    // number when the name has characters a directory name should not hold.
    uid_t uid = getuid();
    if (const passwd* pw = getpwuid(uid); pw && pw->pw_name && *pw->pw_name) {
        std::string name = pw->pw_name;
        if (name.find_first_of("/.") == std::string::npos)
            return name;
    }
    return std::to_string(uid);
}

} // namespace

std::optional<std::string> RuntimeDirectory(std::string& error)
{
    std::string dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        dir = std::string(runtime) + "/w16";
    else
        dir = "/tmp/w16-" + UserName();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + dir + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    if (lstat(dir.c_str(), &info) != 0) {
        error = "cannot look at " + dir + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = dir + " is not a directory";
        return std::nullopt;
    }
    if (info.st_uid != getuid()) {
        error = dir + " belongs to user " + std::to_string(info.st_uid) + ", not to us";
        return std::nullopt;
    }
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        error = dir + " is open to others (mode " + mode + "; it must be 0700)";
        return std::nullopt;
    }
    return dir;
}

} // namespace w16::dde
