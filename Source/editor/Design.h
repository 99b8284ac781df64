#pragma once

#include <juce_graphics/juce_graphics.h>

/** Every coordinate of the face, in the pixels of the artwork. The main window is laid out
    once at this size and the editor scales it as a whole, so nothing here depends on the
    window's size on screen. The resource generator draws the pictures from the same table,
    so what is printed on the face and the controls laid over it cannot drift apart. */
namespace design
{
using Bounds = juce::Rectangle<int>;

/** The artwork's size: the main window's own coordinate space. */
inline constexpr int width = 1826;
inline constexpr int height = 1018;
/** Width to height, rounded to single precision as the editor's constrainer keeps it. */
inline constexpr float aspectRatio = (float) width / (float) height;

/** The editor's width on first opening, and the limits a user can drag it to. */
inline constexpr int defaultEditorWidth = 1018;
inline constexpr int minimumEditorWidth = 509, minimumEditorHeight = 283;
inline constexpr int maximumEditorWidth = 1527, maximumEditorHeight = 851;

namespace main
{
/** The metal plate printed on the background, under every control but the top row. */
inline const Bounds panel { 36, 150, 1754, 838 };
inline const Bounds bypassButton { 99, 56, 154, 58 };
inline const Bounds modulationButton { 278, 56, 154, 58 };
inline const Bounds presetBox { 554, 57, 728, 55 };
inline const Bounds presetLeftButton { 1312, 64, 41, 41 };
inline const Bounds presetRightButton { 1355, 65, 42, 40 };
inline const Bounds saveButton { 1531, 65, 40, 40 };
inline const Bounds deleteButton { 1588, 65, 40, 40 };
inline const Bounds mixSlider { 256, 338, 345, 345 };
inline const Bounds hifiSwitch { 1463, 405, 115, 115 };
inline const Bounds irBox { 697, 429, 653, 69 };
/** The line that says what came of a player's file: over the display's text, left of its arrows. */
inline const Bounds fileMessage { 707, 437, 590, 53 };
inline const Bounds irUpButton { 1304, 435, 29, 29 };
inline const Bounds irDownButton { 1304, 464, 29, 29 };
inline const Bounds decaySlider { 638, 523, 115, 115 };
inline const Bounds preDelaySlider { 800, 523, 115, 115 };
inline const Bounds driveSlider { 961, 523, 115, 115 };
inline const Bounds highpassSlider { 1124, 523, 115, 115 };
inline const Bounds lowpassSlider { 1288, 523, 115, 115 };
/** Centred over the maker's logo, on the plain panel between the rule above and the logo. */
inline const Bounds versionLabel { 826, 852, 166, 46 };
/** The maker's logo printed on the face (mark and lettering, edge to edge). The background
    places the mark by this box's left edge and vertical centre. */
inline const Bounds logo { 846, 906, 126, 35 };
inline const Bounds inputGainSlider { 534, 882, 80, 68 };
inline const Bounds outputGainSlider { 1209, 882, 80, 68 };
/** Takes the clicks on the logo: a little larger than it, so that a click beside the lettering counts. */
inline const Bounds versionToggle { 846, 886, 133, 75 };
inline const Bounds inputMeter { 137, 895, 344, 42 };
inline const Bounds outputMeter { 1316, 895, 344, 42 };
inline const Bounds inputClip { 487, 903, 26, 26 };
inline const Bounds outputClip { 1666, 903, 26, 26 };
} // namespace main

/** The save and delete windows, which cover the whole main window. */
namespace dialog
{
/** The plate the windows print behind their controls. */
inline const Bounds panel { 450, 244, 925, 529 };
inline const Bounds confirmButton { 665, 581, 227, 68 };
inline const Bounds cancelButton { 934, 581, 227, 68 };
inline const Bounds nameEditor { 648, 465, 530, 67 };
/** The delete window's name band: centred horizontally, this wide. */
inline constexpr int nameLabelWidth = 1023;
inline constexpr int nameLabelY = 472, nameLabelHeight = 75;
/** Clicks inside this centred area keep a window open; clicks outside it close it. */
inline constexpr int clickAreaWidth = 1023, clickAreaHeight = 628;
/** The line that says a save failed: between the name field and the buttons. */
inline const Bounds saveFailureMessage { 470, 536, 886, 40 };

/** Whether a click lies in the click area of a window of this size (left and top edges in,
    right and bottom edges out). */
inline bool isInsideClickArea (juce::Point<int> position, int windowWidth, int windowHeight)
{
    return Bounds ((windowWidth - clickAreaWidth) / 2, (windowHeight - clickAreaHeight) / 2, clickAreaWidth, clickAreaHeight)
        .contains (position);
}
} // namespace dialog

/** Menus and combo boxes. */
namespace menu
{
inline constexpr float fontHeight = 32.0f;
inline constexpr int borderSize = 22;
/** Inset of the highlight bar from an item's edges. */
inline constexpr int highlightInsetX = 25, highlightInsetY = 2;
/** Width of the icon column at an item's left. */
inline constexpr int iconColumnWidth = 40;
/** Width of the sub-menu arrow column at an item's right. */
inline constexpr int subMenuColumnWidth = 50;
/** Where a combo box's text sits: left inset, top inset, and what it leaves at the right. */
inline constexpr int comboTextX = 7, comboTextY = 1, comboTextRightMargin = 39;
} // namespace menu
} // namespace design
