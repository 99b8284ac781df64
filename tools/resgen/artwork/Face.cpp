/*
 * Paints the two large still pictures of the plug-in: the whole face, and the save or delete
 * window that is laid over it. Each picture is built back to front on one canvas of the design's
 * size, so the order of calls decides what covers what. Small helpers draw the plates, grooves,
 * ticks, wells and lettering, and hold no state between calls. Many positions come from the
 * rectangles in the design header, while others are fixed numbers here, so a change of layout can
 * need edits in both places.
 */
#include "Kit.h"

#include "editor/Design.h"

namespace resgen::artwork
{
namespace
{
    /** A brushed, bevelled metal plate with its shadow, fixed by four screws. */
    void metalPlate (juce::Graphics& g, juce::Rectangle<int> area, float corner, int seed, float screwInset)
    {
        const auto shape = roundedBox (area.toFloat(), corner);
        // Two shadows, a wide faint one and a tight one close to the edge, go down before the
        // metal so that the plate covers their inner part.
        dropShadow (g, shape, juce::Colours::black.withAlpha (0.55f), 14, { 0.0f, 8.0f });
        dropShadow (g, shape, juce::Colours::black.withAlpha (0.35f), 2, { 0.0f, 1.5f });

        // The metal is textured in an image of its own, in coordinates that start at 0, 0, and
        // only then pasted at the plate's position.
        juce::Image metal (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        brushedMetal (metal, metal.getBounds(), palette::metalTop, palette::metalBottom, seed);
        {
            // The clip to the rounded outline must end with this block: the dark rim drawn further
            // down lies just outside the shape and would be cut away.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (shape);
            paste (g, metal, area.getX(), area.getY());

            // A broad, soft sheen across the upper half, as the light falls on the plate.
            const auto f = area.toFloat();
            g.setGradientFill ({ juce::Colours::white.withAlpha (0.16f), f.getX(), f.getY(),
                                 juce::Colours::transparentWhite, f.getX() + f.getWidth() * 0.2f, f.getY() + f.getHeight() * 0.7f, false });
            g.fillRect (f);
        }

        const auto f = area.toFloat();
        g.setGradientFill ({ juce::Colours::white.withAlpha (0.9f), 0.0f, f.getY(), juce::Colours::black.withAlpha (0.35f), 0.0f, f.getBottom(), false });
        // A 2 pixel stroke centred 1 pixel inside covers the outermost 2 pixels of the plate,
        // bright at the top and dark at the bottom like a bevel lit from above. The corner radius
        // shrinks by the same 1 pixel to stay concentric.
        g.strokePath (roundedBox (f.reduced (1.0f), corner - 1.0f), juce::PathStrokeType (2.0f));
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        // Centred half a pixel outside, this line covers the first pixel beyond the edge and so
        // meets the bevel without overlapping it.
        g.strokePath (roundedBox (f.expanded (0.5f), corner + 0.5f), juce::PathStrokeType (1.0f));

        const auto inset = f.reduced (screwInset);
        // Each screw is turned 0.6 further than the one before (0.35, 0.95, 1.55, 2.15), so the
        // four do not look stamped from one picture.
        auto angle = 0.35f;
        for (auto screw : { inset.getTopLeft(), inset.getTopRight(), inset.getBottomLeft(), inset.getBottomRight() })
        {
            panelScrew (g, screw, 9.0f, angle);
            angle += 0.6f;
        }
    }

    /** A groove cut across the plate: a dark line with a lit lower lip. */
    void groove (juce::Graphics& g, float x1, float x2, float y)
    {
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        // Widths are taken as x2 - x1, so x1 has to be the left end. The dark line fills y to y +
        // 1.2 and the light one starts exactly there.
        g.fillRect (juce::Rectangle<float> (x1, y, x2 - x1, 1.2f));
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.fillRect (juce::Rectangle<float> (x1, y + 1.2f, x2 - x1, 1.0f));
    }

    /** Tick marks around a knob's travel: `count` evenly spaced, every `majorEvery`-th one longer. */
    void dialTicks (juce::Graphics& g, juce::Point<float> centre, float inner, float outer, float majorOuter, int count,
                    int majorEvery, float width)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto angle = knobAngle (i, count);
            // Counting starts at 0, so the first tick is a long one. With 11 ticks and every fifth
            // long, ticks 0, 5 and 10 stand out: both ends and the middle.
            const auto major = i % majorEvery == 0;
            const auto end = major ? majorOuter : outer;
            const auto w = major ? width : width * 0.6f;
            juce::Path tick;
            // The tick is built upright above the origin, from -end to -inner, because the
            // transform turns it about the origin first and moves it to the knob's centre
            // afterwards.
            tick.addRoundedRectangle (-w * 0.5f, -end, w, end - inner, w * 0.5f);
            const auto place = juce::AffineTransform::rotation (angle).translated (centre);
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            // The shift comes after the rotation, so the highlight falls 1 pixel down the screen
            // at every angle, not along the tick.
            g.fillPath (tick, place.translated (0.0f, 1.0f));
            g.setColour (palette::ink.withAlpha (major ? 1.0f : 0.8f));
            g.fillPath (tick, place);
        }
    }

    // Engraves bold lettering centred on a point, so callers need not measure the text. The box
    // handed on is 400 wide and 1.4 times the type height.
    void caption (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float height,
                  juce::Colour ink = palette::ink)
    {
        const auto area = juce::Rectangle<float> (400.0f, height * 1.4f).withCentre (centre);
        engrave (g, text, faceFont (height, true, 0.16f), area, juce::Justification::centred, ink);
    }

    /** The window of the impulse-response selector: a backlit pane in a black bezel, arrows at its right end. */
    void displayWindow (juce::Graphics& g, juce::Rectangle<float> pane)
    {
        const auto bezel = roundedBox (pane.expanded (7.0f), 11.0f);
        // A light shadow pushed downward shows as a bright lower lip, which makes the bezel look
        // let into the plate.
        dropShadow (g, bezel, juce::Colours::white.withAlpha (0.8f), 1, { 0.0f, 1.5f });
        g.setGradientFill ({ juce::Colour (0xff30352f), 0.0f, pane.getY() - 7.0f, juce::Colour (0xff0e110e), 0.0f, pane.getBottom() + 7.0f, false });
        g.fillPath (bezel);

        const auto glassPath = roundedBox (pane, 5.0f);
        juce::ColourGradient glass (palette::glass.brighter (0.06f), 0.0f, pane.getY(), juce::Colour (0xffc5ceb4), 0.0f, pane.getBottom(), false);
        g.setGradientFill (glass);
        g.fillPath (glassPath);

        // A warm, uneven backlight: brighter in the middle of the pane.
        juce::ColourGradient backlight (juce::Colour (0x30fff6d0), pane.getCentre(), juce::Colour (0x00fff6d0),
                                        pane.getCentre().translated (pane.getWidth() * 0.5f, 0.0f), true);
        // Both stops have the same colour and only the alpha falls, from 0x30 (48 of 255, about 19
        // %) to 0. The radius is half the pane's width, so the glow dies out at the left and right
        // ends.
        g.setGradientFill (backlight);
        g.fillPath (glassPath);
        // This has to follow the glass and its backlight to darken them, and precede the glare,
        // which lies on top.
        innerShadow (g, glassPath, juce::Colours::black.withAlpha (0.7f), 6, { 0.0f, 3.0f });

        // Glare on the glass: a faint sheen over its upper half.
        g.setGradientFill ({ juce::Colours::white.withAlpha (0.22f), 0.0f, pane.getY(), juce::Colours::transparentWhite, 0.0f,
                             pane.getCentreY(), false });
        // Inset by 4 and shortened by 4, the strip ends exactly at the pane's centre line, where
        // the gradient has reached zero, so it has no visible lower edge.
        g.fillRect (pane.reduced (4.0f).withHeight (pane.getHeight() * 0.5f - 4.0f));

        // Only the dividing line is drawn here. It sets apart the last 54 pixels of the pane, as a
        // groove stood on end: dark, then light to its right.
        const auto divider = pane.getRight() - 54.0f;
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillRect (juce::Rectangle<float> (divider, pane.getY() + 8.0f, 1.2f, pane.getHeight() - 16.0f));
        g.setColour (juce::Colours::white.withAlpha (0.45f));
        g.fillRect (juce::Rectangle<float> (divider + 1.2f, pane.getY() + 8.0f, 1.0f, pane.getHeight() - 16.0f));
    }

    /** A dark strip holding a level meter and its clip light, with the meter's scale underneath. */
    void meterWell (juce::Graphics& g, juce::Rectangle<int> meter, juce::Rectangle<int> clip)
    {
        // The well spans the meter and the clip light sideways, plus 6 at each end, but its top
        // and height follow the meter's top alone.
        const auto well = meter.getUnion (clip).toFloat().withY ((float) meter.getY() - 6.0f).withHeight (54.0f).expanded (6.0f, 0.0f);
        recessedWell (g, well, 6.0f, palette::well);

        // The gap between the two bars: a thin divider so the pair reads as left over right.
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (juce::Rectangle<float> ((float) meter.getX(), (float) meter.getY() + 21.5f, (float) meter.getWidth(), 1.0f));

        const auto font = faceFont (15.0f, true, 0.05f);
        for (auto decibels : { -20, -15, -10, -5, -3, 0 })
        {
            // The scale is linear in decibels over the meter's own width, without the clip light:
            // -20 is at the left end, -5 at 15 / 20 = 75 %, and 0 at the right end.
            const auto x = (float) meter.getX() + (float) (decibels + 20) / 20.0f * (float) meter.getWidth();
            const auto label = juce::Rectangle<float> (30.0f, 16.0f).withCentre ({ x, well.getBottom() + 12.5f });
            // The sign is dropped, so -20 reads as 20.
            engrave (g, juce::String (-decibels), font, label, juce::Justification::centred, palette::ink);
        }
    }

    /** The maker's mark across `area`: a coiled spring in a ring at its left, and the name. */
    void makersMark (juce::Graphics& g, juce::Rectangle<float> area)
    {
        const juce::Point<float> centre (area.getX() + 17.0f, area.getCentreY());
        juce::Path ring;
        ring.addEllipse (juce::Rectangle<float> (32.0f, 32.0f).withCentre (centre));

        juce::Path coil;
        constexpr int steps = 160;
        for (int i = 0; i <= steps; ++i)
        {
            const auto t = (float) i / (float) steps;
            // Four and a half turns make the coil symmetric: it starts at -9.5 + 2.8 = -6.7 from
            // the centre and, with the cosine now -1, ends at 9.5 - 2.8 = +6.7, both at
            // mid-height.
            const auto phase = juce::MathConstants<float>::twoPi * 4.5f * t;
            const juce::Point<float> p (centre.x - 9.5f + 19.0f * t + 2.8f * std::cos (phase), centre.y + 6.5f * std::sin (phase));
            if (i == 0)
                coil.startNewSubPath (p);
            else
                coil.lineTo (p);
        }

        // The light copy is stroked first and 1 pixel lower, so the green one covers all but its
        // lower edge and the mark looks engraved.
        for (auto [colour, dy] : { std::pair { juce::Colours::white.withAlpha (0.55f), 1.0f }, std::pair { palette::greenInk, 0.0f } })
        {
            const auto shift = juce::AffineTransform::translation (0.0f, dy);
            g.setColour (colour);
            g.strokePath (ring, juce::PathStrokeType (2.4f), shift);
            g.strokePath (coil, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), shift);
        }

        const auto text = area.withTrimmedLeft (40.0f);
        engrave (g, "ORVANE", faceFont (21.0f, true, 0.06f), text.withHeight (24.0f).withY (area.getCentreY() - 20.0f),
                 juce::Justification::centredLeft, palette::greenInk);
        engrave (g, "AUDIO", faceFont (11.0f, true, 0.7f), text.withHeight (13.0f).withY (area.getCentreY() + 5.0f),
                 juce::Justification::centredLeft, palette::greenInk);
    }
}

// Paints the complete face with every fixed marking. Control names mostly take their x from the
// design rectangles but a fixed y, so moving a knob vertically means moving its caption here too.
juce::Image background()
{
    using namespace design::main;
    juce::Image image (juce::Image::ARGB, design::width, design::height, true);
    {
        // The inner block ends the drawing context before the finished image is converted.
        juce::Graphics g (image);
        const auto all = image.getBounds().toFloat();

        // Green enamel on steel, a little darker toward the bottom and the edges.
        g.setGradientFill ({ palette::fieldTop, 0.0f, 0.0f, palette::fieldBottom, 0.0f, all.getBottom(), false });
        g.fillAll();
        // Grain is applied to the image itself, after the enamel and before the plate, so it
        // textures only the enamel.
        addGrain (image, image.getBounds(), 0.05f, 1);
        juce::ColourGradient vignette (juce::Colours::transparentBlack, all.getCentre(), juce::Colours::black.withAlpha (0.28f),
                                       { 0.0f, 0.0f }, true);
        // The gradient's radius reaches from the centre to a corner. This extra stop keeps the
        // inner 55 % clear, and the darkening builds up to 28 % black in the corners.
        vignette.addColour (0.55, juce::Colours::transparentBlack);
        g.setGradientFill (vignette);
        g.fillAll();

        metalPlate (g, panel, 16.0f, 2, 24.0f);

        // Title.
        const auto rightGroupCentre = 1108.0f;
        caption (g, "DRIFTCOIL", { rightGroupCentre, 240.0f }, 92.0f, palette::greenInk);
        const auto tagFont = faceFont (19.0f, true, 0.38f);
        const auto tagArea = juce::Rectangle<float> (360.0f, 24.0f).withCentre ({ rightGroupCentre, 318.0f });
        engrave (g, "SPRING & TAPE REVERB", tagFont, tagArea, juce::Justification::centred, palette::ink.withAlpha (0.85f));
        // The two grooves flank the tag line symmetrically about 1108: 700 to 936 on the left and
        // 1280 to 1516 on the right, each running 8 pixels into the tag's box.
        groove (g, 700.0f, tagArea.getX() + 8.0f, 318.0f);
        groove (g, tagArea.getRight() - 8.0f, 1516.0f, 318.0f);

        // Mix: ticks every 5 %, longer every 10 %, and its 0, 50, 100.
        const auto mixCentre = mixSlider.toFloat().getCentre();
        dialTicks (g, mixCentre, 137.0f, 146.0f, 154.0f, 21, 2, 3.2f);
        const auto scaleFont = faceFont (26.0f, true, 0.04f);
        for (auto [label, position] : { std::pair { "0", 0 }, std::pair { "50", 1 }, std::pair { "100", 2 } })
        {
            // Positions 0, 1 and 2 of 3 fall on the start, middle and end of the travel, in line
            // with ticks 0, 10 and 20. Radius 176 clears the long ticks, which end at 154.
            const auto at = onDial (mixCentre, 176.0f, knobAngle (position, 3));
            engrave (g, label, scaleFont, juce::Rectangle<float> (70.0f, 30.0f).withCentre (at), juce::Justification::centred, palette::ink);
        }
        caption (g, "MIX", { mixCentre.x, 722.0f }, 34.0f);

        // Reverb selection.
        const auto pane = irBox.toFloat();
        caption (g, "REVERB SELECTION", { pane.getCentreX(), 401.0f }, 23.0f);
        displayWindow (g, pane);

        // The five small knobs.
        for (auto [knob, name] : { std::pair { decaySlider, "DECAY" }, std::pair { preDelaySlider, "PRE-DELAY" },
                                   std::pair { driveSlider, "DRIVE" }, std::pair { highpassSlider, "HI PASS" },
                                   std::pair { lowpassSlider, "LO PASS" } })
        {
            const auto centre = knob.toFloat().getCentre();
            dialTicks (g, centre, 48.0f, 52.0f, 56.0f, 11, 5, 2.4f);
            caption (g, name, { centre.x, 660.0f }, 21.0f);
        }

        // The HiFi switch and its two positions.
        const auto hifi = hifiSwitch.toFloat();
        caption (g, "ENHANCE", { hifi.getCentreX(), hifi.getY() - 12.0f }, 21.0f);
        caption (g, "NATURAL", { hifi.getCentreX(), hifi.getBottom() + 14.0f }, 21.0f);

        // The bottom row: meters, clip lights, gain knobs, their names and the maker's mark.
        groove (g, 80.0f, 1746.0f, 842.0f);
        meterWell (g, inputMeter, inputClip);
        meterWell (g, outputMeter, outputClip);
        // These dials are centred 40 right and 33 down from the slider's top-left corner, not in
        // the middle of its rectangle as for the other knobs.
        for (auto knob : { inputGainSlider, outputGainSlider })
            dialTicks (g, knob.toFloat().getPosition().translated (40.0f, 33.0f), 28.5f, 31.0f, 34.0f, 11, 5, 2.0f);

        const auto rowFont = faceFont (25.0f, true, 0.16f);
        engrave (g, "INPUT", rowFont, { 624.0f, 900.0f, 200.0f, 32.0f }, juce::Justification::centredLeft, palette::ink);
        engrave (g, "OUTPUT", rowFont, { 999.0f, 900.0f, 200.0f, 32.0f }, juce::Justification::centredRight, palette::ink);
        makersMark (g, logo.toFloat());
    }
    return image.convertedToFormat (juce::Image::RGB);
}

// Paints the window for saving a preset or, if `deleting`, for removing one; the choice sets the
// texture seed, the wording and whether there is a name field. The image covers the whole face and
// keeps its alpha channel, since the veil must let the face show through.
juce::Image presetWindow (bool deleting)
{
    juce::Image image (juce::Image::ARGB, design::width, design::height, true);
    juce::Graphics g (image);

    // The veil: a pale grey-green, two-thirds opaque, over the whole face.
    g.fillAll (juce::Colour (0xffc4cfc2).withAlpha (0.67f));

    const auto panel = design::dialog::panel;
    metalPlate (g, panel, 16.0f, deleting ? 4 : 3, 22.0f);

    const auto centreX = (float) panel.getCentreX();
    caption (g, deleting ? "DELETE PRESET" : "SAVE PRESET", { centreX, 312.0f }, 46.0f, palette::greenInk);
    groove (g, (float) panel.getX() + 70.0f, (float) panel.getRight() - 70.0f, 360.0f);

    const auto prompt = deleting ? "DELETE THIS USER PRESET?" : "NAME THE NEW PRESET";
    engrave (g, prompt, faceFont (25.0f, false, 0.1f), juce::Rectangle<float> (800.0f, 34.0f).withCentre ({ centreX, 415.0f }),
             juce::Justification::centred, palette::ink);

    if (! deleting)
    {
        // The name field: a cream pane the text editor writes into.
        const auto field = design::dialog::nameEditor.toFloat();
        // The dark bezel reaches 4 pixels beyond the editor's rectangle and the cream pane fills
        // that rectangle exactly, so the frame stays visible around the text.
        const auto bezel = roundedBox (field.expanded (4.0f), 9.0f);
        dropShadow (g, bezel, juce::Colours::white.withAlpha (0.8f), 1, { 0.0f, 1.5f });
        g.setColour (juce::Colour (0xff1a1e1a));
        g.fillPath (bezel);
        const auto pane = roundedBox (field, 6.0f);
        g.setGradientFill ({ juce::Colour (0xfff7f3e6), 0.0f, field.getY(), juce::Colour (0xffe6e0cb), 0.0f, field.getBottom(), false });
        g.fillPath (pane);
        innerShadow (g, pane, juce::Colours::black.withAlpha (0.55f), 5, { 0.0f, 3.0f });
    }
    return image;
}
} // namespace resgen::artwork
