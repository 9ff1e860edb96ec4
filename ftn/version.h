// The release of Pellmor that every program reports with --version and shows in its banner.
#pragma once

#include <string_view>

namespace pellmor {

inline constexpr std::string_view kPellmorVersion = "1.0";

}  // namespace pellmor
