#pragma once
// Installing the waiting release on the user's request.
#include "window_shell/window_shell.h"

namespace fwh {

// Body of the install_update task. Answers null, or never: once the
// installer has started the process has ended.
void install_pending_update(shell::App app, shell::Responder answer);

}  // namespace fwh
