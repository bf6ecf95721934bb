/*
 * Turns a launch into one byte message and back: encode_launch writes the working directory and
 * then each argument, each followed by a zero byte. decode_launch splits a message at its zero
 * bytes and checks each text, taking the first as the working directory and the rest as arguments.
 */
#include "os/win32/launch_message.h"

#include <string>
#include <string_view>

#include "base/text.h"

namespace fwh::instance::win32 {

// For working directory "C:\w" and arguments {"a"}, the message is the 4 bytes of C:\w, a zero,
// the byte a and a zero, 7 bytes in all. The size is not checked against LAUNCH_MESSAGE_LIMIT
// here.
std::vector<std::uint8_t> encode_launch(const Launch& launch) {
    std::vector<std::uint8_t> message;
    auto add = [&message](const std::string& text) {
        message.insert(message.end(), text.begin(), text.end());
        message.push_back(0);
    };
    add(launch.working_directory);
    for (const auto& argument : launch.arguments) add(argument);
    return message;
}

std::optional<Launch> decode_launch(std::span<const std::uint8_t> message) {
    // Requiring the last byte to be zero means the loop ends at least one text, so texts has an
    // entry when front() is read below. A single zero byte decodes to an empty working directory
    // and no arguments.
    if (message.empty() || message.size() > LAUNCH_MESSAGE_LIMIT || message.back() != 0) return std::nullopt;
    std::vector<std::string> texts;
    std::size_t start = 0;
    // Each zero byte ends the text that began just after the previous zero, so "x", zero, zero
    // gives "x" and then an empty argument.
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] != 0) continue;
        auto text = message.subspan(start, i - start);
        std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size());
        if (!text::is_valid_utf8(bytes)) return std::nullopt;
        texts.emplace_back(text.begin(), text.end());
        start = i + 1;
    }
    Launch launch;
    launch.working_directory = std::move(texts.front());
    launch.arguments.assign(std::make_move_iterator(texts.begin() + 1), std::make_move_iterator(texts.end()));
    return launch;
}

}  // namespace fwh::instance::win32
