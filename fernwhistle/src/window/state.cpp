#include "window/state.h"

namespace fwh {

// Constant-initialised statics: nothing creates them and they never go away
// before the detached threads that use them.
Slot<std::string> PageTitle;
Slot<std::vector<std::string>> TitledPageWindows;
Slot<std::optional<updater::AvailableUpdate>> PendingUpdate;
Slot<std::string> AppliedTheme;
Slot<std::vector<std::filesystem::path>> FinishedDownloads;
std::atomic<std::uint64_t> PageWindowCounter{0};

}  // namespace fwh
