#pragma once
// The program's web address, which the calculators' captions name, and the name of the status
// bar's link; addresses open through kestrum::openUrl (app/Help.h).
namespace kestrum {

inline constexpr const char* kWebAddress = "https://kestrum.example.org/";
inline constexpr const char* kWebName = "kestrum.example.org";
/// The status bar's link: the program's help page (app/Help.h), which needs no network.
inline constexpr const char* kHelpLinkName = "Kestrum help";

}  // namespace kestrum
