#pragma once

#include <juce_graphics/juce_graphics.h>

/** Drawing helpers shared by every picture of the face: fonts, blurred shadows, surface textures and lettering.
    Everything here is deterministic: textures take explicit seeds, so the same call draws the same pixels.
    Where things go on the face is the editor's table (editor/Design.h), which lays the controls over the pictures. */
namespace resgen::artwork
{
/** The face's lettering: Liberation Sans, loaded from the installed Debian font files. */
juce::Font faceFont (float height, bool bold, float extraKerning = 0.0f);

/** The light that every picture assumes comes from the upper left, a little above the panel. */
inline const juce::Point<float> shadowOffset { 3.0f, 5.0f };

/** A 2D box blur run three times (close to a Gaussian of the same radius) over a single-channel image. */
void blurMask (juce::Image& mask, int radius);

/** Paints the soft shadow that `shape` casts, blurred by `radius` and moved by `offset`. */
void dropShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius, juce::Point<float> offset);

/** Paints the shadow that the rim of a recess casts into it: dark along the edges facing the light. */
void innerShadow (juce::Graphics& g, const juce::Path& recess, juce::Colour colour, int radius, juce::Point<float> offset);

/** A soft halo around the path, as light glowing out of a lamp or a lit segment. */
void glow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius);

/** Fills the area with a vertical two-colour gradient and fine horizontal brushing streaks. */
void brushedMetal (juce::Image& image, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom, int seed);

/** Adds a fine, even grain (as painted or powder-coated steel) inside the area, keeping alpha. */
void addGrain (juce::Image& image, juce::Rectangle<int> area, float amount, int seed);

/** Lettering as an engraving on metal: the ink in the cut and a light lip along its lower edge. */
void engrave (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
              juce::Justification justification, juce::Colour ink);

/** Draws an opaque picture at (x, y): image drawing takes its opacity from the current colour, so reset it first. */
void paste (juce::Graphics& g, const juce::Image& image, int x, int y);

/** The outline of `text` on one line, placed in `area` by `justification` (never squeezed or cut). */
juce::Path textPath (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                     juce::Justification justification);

/** A round recessed bezel with a dark inside, for lamps and meters. */
void recessedWell (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour inside);

/** A cross-head panel screw centred on `centre`, its slot turned by `angle` radians. */
void panelScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float angle);

/** A rounded rectangle as a path. */
juce::Path roundedBox (juce::Rectangle<float> area, float corner);

/** A circle as a path. */
juce::Path disc (juce::Point<float> centre, float radius);

/** A point on a circle, measured clockwise from twelve o'clock as knobs are. */
juce::Point<float> onDial (juce::Point<float> centre, float radius, float angleFromTop);

/** The rotation of a knob frame: a 270 degree travel from seven-thirty to four-thirty. */
float knobAngle (int frame, int frames);

//==============================================================================
/** One film strip or picture of the image table, with the file it is written to. */
struct Picture
{
    juce::String fileName;
    juce::Image image;
};

juce::Image background();
juce::Image presetWindow (bool deleting);

juce::Image mainKnobStrip();
juce::Image smallKnobStrip (int variant);  // variant 1 to 4
juce::Image ioKnobStrip();

juce::Image captionSwitch (const juce::String& caption);
juce::Image toggleSwitch();
juce::Image clipLight();
juce::Image meterStrip();
juce::Image presetDropdown();
juce::Image dialogButton (const juce::String& caption, juce::Colour face, juce::Colour text);
juce::Image arrowIcon (int size, float angleFromTop, juce::Colour ink);
juce::Image saveIcon();
juce::Image deleteIcon();

/** The meter strip's segments: where each bar of lights sits in a frame. */
namespace meter
{
    inline constexpr int segments = 43, pitch = 8, segmentWidth = 6;
    inline constexpr int segmentTop = 3, segmentHeight = 12;
}

/** Colours of the face, chosen once so that every picture agrees. */
namespace palette
{
    inline const juce::Colour fieldTop { 0xff6d8a6b }, fieldBottom { 0xff55705a };
    inline const juce::Colour metalTop { 0xffdcded7 }, metalBottom { 0xffc3c7bf };
    inline const juce::Colour ink { 0xff24292a }, greenInk { 0xff3f5a44 };
    inline const juce::Colour cream { 0xfff1ead3 }, amber { 0xffffc45e };
    inline const juce::Colour glass { 0xffdfe6cf }, well { 0xff121512 };
}
} // namespace resgen::artwork
