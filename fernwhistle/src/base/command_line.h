#pragma once
// Command lines for Windows programs, which get one text and split it
// themselves by the rules of the C runtime and CommandLineToArgvW.
#include <string>
#include <string_view>

namespace fwh {

// The argument as one piece of a Windows command line that those rules give
// back unchanged: as it is when it has no blank, tab or quote and is not
// empty, else quoted with the backslashes before a quote and at the end doubled.
std::string quote_command_line_argument(std::string_view argument);

}  // namespace fwh
