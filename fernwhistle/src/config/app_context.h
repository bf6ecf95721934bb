#pragma once
// Assembles everything fixed at build time into the record the shell takes
// when it is built.
#include <memory>

#include "config/local_page_table.h"
#include "window_shell/app_context.h"

namespace fwh::config {

// Runs on the configuration thread; the page table is moved in unchanged.
shell::AppContext build_app_context(std::unique_ptr<LocalPageTable> pages);

}  // namespace fwh::config
