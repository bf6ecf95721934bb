#pragma once
#include <chrono>
#include <condition_variable>
#include <string>
#include <vector>

namespace fwh::testing {

void record(std::string call);
std::vector<std::string> recorded_calls();
void clear_calls();
bool wait_for_calls(std::size_t count, std::chrono::milliseconds timeout);

}  // namespace fwh::testing
