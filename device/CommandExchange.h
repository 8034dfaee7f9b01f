#pragma once

#include "Command.h"

class USB;

// One exchange with the remote on the given transport: the request frame for `command` out,
// the reply in, parsed back into `command`. True when a well-formed reply came.
// The caller holds the device lock of the command object.
bool ExchangeCommand(USB &usb, Command &command);
