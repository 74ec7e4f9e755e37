// Where the user's programs find each other: a private directory of sockets.
// Not for programs.
#pragma once

#include <optional>
#include <string>

namespace w16::dde {

// $XDG_RUNTIME_DIR/w16 when that variable names an absolute path, else
// /tmp/w16-<user>; made with mode 0700 when missing. nullopt, with the reason in
// `error`, when it cannot be made or is not safe: not a directory of its own
// (a link is refused), owned by someone else, or open to the group or others.
std::optional<std::string> RuntimeDirectory(std::string& error);

} // namespace w16::dde
