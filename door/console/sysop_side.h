// The door's local side in one include: the status bar, the file display,
// the chat, the sysop keys, the countdown logoff and the console's hooks.
#pragma once

#include "door/console/auto_logoff.h"
#include "door/console/console_hooks.h"
#include "door/console/file_display.h"
#include "door/console/status_bar.h"
#include "door/console/sysop_chat.h"
#include "door/console/sysop_keys.h"
