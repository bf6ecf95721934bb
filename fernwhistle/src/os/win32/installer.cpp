// Starting an installer through the shell, as a launch that shows no dialog.
#include "os/installer.h"

#include <windows.h>

#include "base/win32/wide_text.h"
#include "os/win32/shell_execute.h"

namespace fwh::os {

Result<> start_installer(const std::string& program, const std::string& parameters) {
    std::wstring wide_program = win32::to_wide(program);
    std::wstring wide_parameters = win32::to_wide(parameters);
    // A failure goes back to the title bar, so the shell shows no dialog of its own.
    Launch launch = shell_execute(wide_program, &wide_parameters, SEE_MASK_FLAG_NO_UI, SW_SHOW);
    if (!launch.succeeded)
        return fail("the installer " + program + " did not start (the shell answered " +
                    std::to_string(reinterpret_cast<INT_PTR>(launch.info.hInstApp)) + ")");
    return {};
}

}  // namespace fwh::os
