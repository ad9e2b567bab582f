// The error watch: the first error of the connection ends the viewer.
#pragma once

#include <memory>

#include "vncclient/client.h"

// Waits for the reader's error, shows it in an error box unless it is an
// ordinary end of the stream (one that a failed WebSocket caused shows that
// failure), then ends the process with status 0.
[[noreturn]] void watchErrors(std::shared_ptr<vncclient::ErrorChannel> errors);
