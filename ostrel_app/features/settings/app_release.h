#pragma once

// This release of the app, as the About page shows it.
namespace ostrel::release {
inline constexpr char kVersion[] = "1.55.0";
// ISO date; the page writes it as day/month/year.
inline constexpr char kDate[] = "2026-10-06";
} // namespace ostrel::release
