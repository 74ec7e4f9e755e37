// IsGuardedFile: the owner and the mode of a file and its folder.
#include "kernel/guarded_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace w16 {

bool IsGuardedFile(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    for (const std::string& path : {file, folder}) {
        struct stat status {};
        if (stat(path.c_str(), &status) != 0)
            return false;
        if ((status.st_uid != geteuid() && status.st_uid != 0) || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return false;
    }
    return true;
}

} // namespace w16
