#pragma once
// The program's web address: the status bar's link, the calculators' captions and "go to online
// help" all name it; it opens through kestrum::openUrl (app/Help.h).
namespace kestrum {

inline constexpr const char* kWebAddress = "https://kestrum.example.org/";
inline constexpr const char* kWebName = "kestrum.example.org";

}  // namespace kestrum
