// Control numbers of the colour dialog's template, for the dialog, the programs
// that give it a template of their own, and (through SYMBOLS) their .dlg files.
#pragma once

namespace w16 {

// The basic form: what the chooser fills, draws and answers.
inline constexpr int IdBasicColourLabel = 101;
inline constexpr int IdCustomColourLabel = 102;
inline constexpr int IdDefineCustomColours = 719;
inline constexpr int IdBasicColours = 720;
inline constexpr int IdCustomColours = 721;
inline constexpr int IdColourHelp = 1038;

// The full form, which a template lays out beyond the basic form's right edge
// so that it stays out of view while only the basic form is offered.
inline constexpr int IdLuminosityBar = 702;
inline constexpr int IdHueField = 703;
inline constexpr int IdSaturationField = 704;
inline constexpr int IdLuminosityField = 705;
inline constexpr int IdRedField = 706;
inline constexpr int IdGreenField = 707;
inline constexpr int IdBlueField = 708;
inline constexpr int IdCurrentColour = 709;
inline constexpr int IdColourSpectrum = 710;
inline constexpr int IdAddCustomColour = 712;
inline constexpr int IdHueLabel = 723;
inline constexpr int IdSaturationLabel = 724;
inline constexpr int IdLuminosityLabel = 725;
inline constexpr int IdRedLabel = 726;
inline constexpr int IdGreenLabel = 727;
inline constexpr int IdBlueLabel = 728;

} // namespace w16
