// The real shell with a setup step that fails: the process must end with the
// shell's setup-failure report, not with exit code 0.
#include "main/app.h"
#include "base/fatal.h"
#include "window_shell/window_shell.h"

namespace {

fwh::Result<> failing_setup(fwh::shell::App) { return fwh::fail("no window today"); }

}  // namespace

int main() {
    fwh::set_thread_name("main");
    auto builder = fwh::shell::new_shell_builder();
    fwh::shell::set_setup_step(builder, failing_setup);
    auto built = fwh::shell::build_shell(std::move(builder), fwh::build_context_on_own_thread());
    if (!built) return 3;
    fwh::shell::run_shell(*built);
}
