#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <string>
#include <vector>

namespace fwh::testing {

void record(std::string call);
std::vector<std::string> recorded_calls();
void clear_calls();
bool wait_for_calls(std::size_t count, std::chrono::milliseconds timeout);

// The known folders answered are Documents and Downloads in this scratch
// folder of the test process, which nothing makes: the program makes them.
std::filesystem::path known_folders_root();

}  // namespace fwh::testing
