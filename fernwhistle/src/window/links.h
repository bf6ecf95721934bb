#pragma once
// Addresses the program does not show itself go to the system's handlers;
// WhatsApp's web links go to the WhatsApp application when it is installed.
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace fwh {

inline constexpr std::string_view WHATSAPP_API_HOST = "api.whatsapp.com";
inline constexpr std::string_view WHATSAPP_WEB_HOST = "web.whatsapp.com";
inline constexpr std::string_view WHATSAPP_SHORT_HOST = "wa.me";

void open_outside(const url::Url& address);
void shell_open_url(url::Url address);
void shell_open_path(std::string path);

// The whatsapp:// form of a WhatsApp web link, or nothing for other addresses.
std::optional<std::string> whatsapp_link(const url::Url& address);

std::optional<std::string> query_value(const url::Url& address, std::string_view key);
std::string percent_encode(std::string_view text);

}  // namespace fwh
