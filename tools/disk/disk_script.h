// w16mkdisk's reading of a setup script: the files its copy lines take, and
// the names each of those has below the disk's root.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mkdisk {

// The source of every copy line, in the order the installer would copy them:
// the script run as the installer runs it, with the copies recorded only.
std::vector<std::string> CopySources(std::FILE* script);

// The names below the disk's root that a copy's source names, read as the
// installer's file layer reads them: both a: and b: are the disk, "\" and "/"
// both separate, "." stays and ".." goes up. Empty, with `why` set, when the
// source is not a file on the disk. Names are the script's Windows-1252 bytes.
std::vector<std::string> NamesOnDisk(const std::string& source, std::string& why);

} // namespace mkdisk
