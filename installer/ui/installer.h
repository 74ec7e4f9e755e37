// The installer's process-wide values that its windows share.
#pragma once

#include "user/user.h"

extern w16::HINSTANCE InstallerInstance;
