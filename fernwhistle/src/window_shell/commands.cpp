// Command requests as the shell hands them over: arguments and answers.
#include <atomic>

#include "window_shell/window_shell.h"

namespace fwh::shell {

// Every copy of a Responder shares one of these, so the deliver callback runs for at most one
// answer, whichever copy gives it first.
struct Responder::Once {
    Deliver deliver;
    std::atomic<bool> answered{false};
};

// The state is held by shared_ptr so that copying a Responder into a callback or a request keeps
// the single answered flag common to all copies.
Responder::Responder(Deliver deliver) : once_(std::make_shared<Once>(std::move(deliver))) {}

void Responder::answer(Result<nlohmann::json> answer) {
    // exchange sets the flag and returns its old value in one atomic step, so a second answer is
    // dropped even when two threads answer at once.
    if (once_->answered.exchange(true)) return;
    once_->deliver(std::move(answer));
}

void answer_command(CommandRequest& request, Result<nlohmann::json> answer) {
    request.responder.answer(std::move(answer));
}

namespace {

// Non-object arguments are treated as a missing key. The member pointer picks the type test, and
// type only names it in the error. For example, a missing key path for command open gives "invalid
// args `path` for command `open`: missing required key path". The pointer returned points into
// request.arguments and is valid only while that object is unchanged.
Result<const nlohmann::json*> argument(const CommandRequest& request, std::string_view name,
                                       bool (nlohmann::json::*is)() const, std::string_view type) {
    auto prefix = "invalid args `" + std::string(name) + "` for command `" + request.command + "`: ";
    auto found = request.arguments.is_object() ? request.arguments.find(name) : request.arguments.end();
    if (found == request.arguments.end()) return fail(prefix + "missing required key " + std::string(name));
    if (!((*found).*is)())
        return fail(prefix + "invalid type " + std::string(found->type_name()) + ", expected " + std::string(type));
    return &*found;
}

}  // namespace

Result<std::string> command_argument_string(const CommandRequest& request, std::string_view name) {
    auto found = argument(request, name, &nlohmann::json::is_string, "a string");
    if (!found) return std::unexpected(found.error());
    return (*found)->get<std::string>();
}

Result<bool> command_argument_bool(const CommandRequest& request, std::string_view name) {
    auto found = argument(request, name, &nlohmann::json::is_boolean, "a boolean");
    if (!found) return std::unexpected(found.error());
    return (*found)->get<bool>();
}

}  // namespace fwh::shell
