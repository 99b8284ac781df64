/*
 * Constant tables of the pictures, fonts and impulse responses, each row pairing a resource
 * identifier with its file name and, except for fonts, the measurements to compare against. The
 * identifiers follow from the file names: dots and spaces become underscores, while hyphens,
 * parentheses and apostrophes are dropped. Everything is constexpr and the text is string
 * literals, so nothing needs setting up or freeing.
 */
#pragma once

// The resource table as the plug-in expects it: names, sizes and order.

#include "editor/Design.h"

#include <array>

namespace expected
{
// The height covers the whole strip and the frame count is not recorded here. Sizes repeat those
// of imageTable in ArtworkTest.cpp, so a resized picture has to change in both places.
struct Picture { const char* identifier; const char* fileName; int width, height; bool alpha; };
// Only the names are recorded, with no size to compare.
struct Font { const char* identifier; const char* fileName; };
// Here frames measures the length of a wav file, not stacked pictures. Lengths are not unique:
// RA-500.wav and RV-1.wav both have 246500, so only the names tell rows apart.
struct Response { const char* identifier; const char* fileName; int frames; };

// The array size must change along with the rows: an extra row does not compile, but a missing one
// leaves a last entry with null names and zero sizes. Full-window pictures take their size from
// design, so they follow the editor's dimensions.
inline constexpr std::array<Picture, 24> pictures { {
    { "background_png", "background.png", design::width, design::height, false },
    { "bypass_button_png", "bypass_button.png", 154, 116, true },
    { "cancel_button_png", "cancel_button.png", 227, 68, true },
    { "clipping_png", "clipping.png", 26, 52, true },
    { "delete_button_png", "delete_button.png", 227, 68, true },
    { "delete_icon_png", "delete_icon.png", 40, 40, true },
    { "delete_user_preset_window_png", "delete_user_preset_window.png", design::width, design::height, true },
    { "input_output_slider_png", "input_output_slider.png", 80, 9996, true },
    { "main_slider_png", "main_slider.png", 345, 44505, true },
    { "meter_png", "meter.png", 344, 2646, true },
    { "modulation_button_png", "modulation_button.png", 154, 116, true },
    { "preset_dropdown_png", "preset_dropdown.png", 726, 54, true },
    { "preset_left_button_png", "preset_left_button.png", 40, 40, true },
    { "preset_right_button_png", "preset_right_button.png", 40, 40, true },
    { "reverb_arrow_down_png", "reverb_arrow_down.png", 29, 29, true },
    { "reverb_arrow_up_png", "reverb_arrow_up.png", 29, 29, true },
    { "save_button_png", "save_button.png", 227, 68, true },
    { "save_icon_png", "save_icon.png", 40, 40, true },
    { "save_user_preset_window_png", "save_user_preset_window.png", design::width, design::height, true },
    { "small_slider1_png", "small_slider1.png", 115, 14835, true },
    { "small_slider2_png", "small_slider2.png", 115, 14835, true },
    { "small_slider3_png", "small_slider3.png", 115, 14835, true },
    { "small_slider4_png", "small_slider4.png", 115, 14835, true },
    { "switch_png", "switch.png", 115, 230, true },
} };

// The hyphen vanishes from the first identifier, while the underscore in the second file name is
// kept.
inline constexpr std::array<Font, 2> fonts { {
    { "helveticawebfont_ttf", "helvetica-webfont.ttf" },
    { "helvetica_bold_ttf", "helvetica_bold.ttf" },
} };

// The rows are not alphabetical, so sorting them would change the expected order: EP-250 (Mod
// Delay).wav stands far below EP-250.wav. A name whose identifier would begin with a digit gets a
// leading underscore, as C++ requires: 202W.wav becomes _202W_wav.
inline constexpr std::array<Response, 38> responses { {
    { "_202W_wav", "202W.wav", 255085 },
    { "EP250_wav", "EP-250.wav", 232398 },
    { "MX6_wav", "MX-6.wav", 266214 },
    { "RA500_wav", "RA-500.wav", 246500 },
    { "Space_Echo_I_wav", "Space Echo I.wav", 229598 },
    { "Space_Echo_II_wav", "Space Echo II.wav", 232610 },
    { "Spring_King_wav", "Spring King.wav", 263159 },
    { "Great_British_Hawk_wav", "Great British Hawk.wav", 313429 },
    { "Great_British_Spring_wav", "Great British Spring.wav", 309045 },
    { "RV1_Full_wav", "RV-1 (Full).wav", 246500 },
    { "RV1_Limited_wav", "RV-1 (Limited).wav", 335448 },
    { "RV1_H12_wav", "RV-1 H-12.wav", 335448 },
    { "RV1_wav", "RV-1.wav", 246500 },
    { "RV100_wav", "RV-100.wav", 241595 },
    { "SpacExpander_Full_wav", "SpacExpander (Full).wav", 218832 },
    { "Surfy_wav", "Surfy.wav", 305366 },
    { "TR2_OverOverdriven_wav", "TR-2 (Over-Overdriven).wav", 304156 },
    { "_63_Dark_Spring_II_wav", "'63 Dark Spring II.wav", 240908 },
    { "_63_Dark_Spring_wav", "'63 Dark Spring.wav", 240908 },
    { "_68_Super_Reverb_Full_wav", "'68 Super Reverb (Full).wav", 196589 },
    { "_68_Super_Reverb_wav", "'68 Super Reverb.wav", 196589 },
    { "SpacExpander_wav", "SpacExpander.wav", 230610 },
    { "HR12_Wide_Chorus_wav", "HR-12 (Wide Chorus).wav", 245222 },
    { "HR12_wav", "HR-12.wav", 306592 },
    { "O11_wav", "O-11.wav", 265441 },
    { "RA500TS_wav", "RA-500TS.wav", 322702 },
    { "TR2_Overdriven_wav", "TR-2 (Overdriven).wav", 304156 },
    { "TR2_wav", "TR-2.wav", 302301 },
    { "TrueVerb_Long_wav", "TrueVerb (Long).wav", 263945 },
    { "TrueVerb_Short_wav", "TrueVerb (Short).wav", 263945 },
    { "TrueVerb_Tank_wav", "TrueVerb (Tank).wav", 263945 },
    { "EP250_Mod_Delay_wav", "EP-250 (Mod Delay).wav", 232398 },
    { "Great_British_Spring_Flanged_wav", "Great British Spring (Flanged).wav", 290179 },
    { "Kitchen_Sink_wav", "Kitchen Sink.wav", 239965 },
    { "RA500_Slow_wav", "RA-500 (Slow).wav", 322581 },
    { "RV1_Reversed_wav", "RV-1 (Reversed).wav", 322834 },
    { "Surfy_Slow_wav", "Surfy (Slow).wav", 292223 },
    { "TR2_Mod_Delay_wav", "TR-2 (Mod Delay).wav", 247976 },
} };
} // namespace expected
