#pragma once
// Page titles: the content page's clean title for the title bar and the main
// window, and the page windows' own titles.
#include <string>
#include <string_view>

#include "window_shell/window_shell.h"

namespace fwh {

inline constexpr std::string_view PRODUCT_SUFFIX = "| Fernwhistle";
inline constexpr std::string_view FALLBACK_TITLE = "Fernwhistle";

bool is_usable_title(std::string_view title);

// Trimmed, the product suffix removed, trimmed again; the fallback title
// when what is left is not usable.
std::string clean_title(std::string_view title);

void on_content_title(const shell::View& view, std::string title);
void on_page_window_title(const shell::View& view, std::string title);

}  // namespace fwh
