/*
 * Renders film strips of rotary knobs, one frame below the other, from a description of radii,
 * colours and pointer lines. Each public function fills in a KnobDesign and passes it to
 * renderStrip. That draws the still layers once, then stacks them in each frame with the turned
 * flutes and pointers in between. Shadows, shading and gloss therefore stay put while the knob
 * turns, as under a fixed light. The stacking order matters, since later layers cover or tint
 * earlier ones.
 */
#include "Kit.h"

namespace resgen::artwork
{
namespace
{
    /** A line printed on a rotating part of a knob, from `inner` to `outer` radius, pointing to twelve o'clock. */
    struct PointerLine
    {
        juce::Colour colour;
        // Both radii are distances from the knob's centre, with outer the larger. The default
        // width of 0 means that no line is drawn.
        float width = 0.0f, inner = 0.0f, outer = 0.0f;
    };

    /** One knob: an optional skirt, a fluted body and a cap, with the lines that turn with them. */
    struct KnobDesign
    {
        int frameWidth = 0, frameHeight = 0;
        // Measured in pixels within one frame; it need not be the middle of the frame.
        juce::Point<float> centre;

        float skirtRadius = 0.0f;  // 0: no skirt
        // The light and dark colours of skirt, body and cap are the ends of a gradient from upper
        // left to lower right.
        juce::Colour skirtLight, skirtDark;
        PointerLine skirtPointer;

        // Must be larger than capRadius, because renderCap uses the ratio of the two as a gradient
        // position between 0 and 1.
        float bodyRadius = 0.0f;
        juce::Colour bodyLight, bodyDark;
        int flutes = 0;
        // Grooves cut inward from bodyRadius, so the outline does not grow beyond it.
        float fluteDepth = 0.0f;

        float capRadius = 0.0f;
        juce::Colour capLight, capDark;
        // Chooses concentric rings instead of a dished top, and a stronger gloss.
        bool capIsMetal = false;
        // Both are drawn above the cap layer, so a cap pointer may run on past the cap's edge over
        // the body.
        PointerLine capPointer, bodyPointer;

        // Blur of the wide shadow; a second, tighter one is derived from it.
        int shadowRadius = 0;
        juce::Point<float> shadowShift;
    };

    const juce::Colour black { 0xff121212 }, blackLight { 0xff4c4c4c }, aluminium { 0xfff2f2ee },
        aluminiumDark { 0xff8b8e88 }, ivory { 0xfff7f0da }, ivoryDark { 0xffb3a57f }, red { 0xffd5321e };

    /** The fluted outline of the body around the origin: a circle with shallow rounded grooves. */
    juce::Path flutedOutline (float radius, int flutes, float depth)
    {
        juce::Path p;
        // Ten points per groove keep the curve smooth, so 32 flutes take 320 steps; the minimum of
        // 64 keeps a body with few or no flutes round.
        const auto steps = juce::jmax (64, flutes * 10);
        for (int i = 0; i <= steps; ++i)
        {
            const auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) steps;
            // The cosine gives 1 at a groove's middle and 0 on the ridge, and cubing narrows the
            // groove. With radius 103 and depth 4 the outline is 99 in the groove, 103 on the
            // ridge and 102.5 a quarter of a period away, where 0.5 cubed is 0.125.
            const auto groove = std::pow (0.5f + 0.5f * std::cos (angle * (float) flutes), 3.0f);
            const auto r = radius - depth * groove;
            // Angle 0 points up and angles grow clockwise, as y runs downward. A groove thus sits
            // at twelve o'clock, in line with the pointers.
            const juce::Point<float> point (r * std::sin (angle), -r * std::cos (angle));
            if (i == 0)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }
        p.closeSubPath();
        return p;
    }

    void drawPointer (juce::Graphics& g, const PointerLine& line, const juce::AffineTransform& turn)
    {
        if (line.width <= 0.0f)
            return;

        juce::Path p;
        // Built upright around the origin, ready for the turn: the main knob's skirt line spans y
        // from -125 to -106 and x from -2.5 to 2.5.
        p.addRoundedRectangle (-line.width * 0.5f, -line.outer, line.width, line.outer - line.inner, line.width * 0.5f);

        // A faint shadow on the lit side's opposite keeps a printed line readable on any colour.
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        // The shift is applied after the rotation, so the shadow falls to the lower right at any
        // knob angle.
        g.fillPath (p, turn.translated (0.5f, 1.0f));
        g.setColour (line.colour);
        g.fillPath (p, turn);
    }

    /** The parts that do not turn below the body: shadow and skirt. */
    juce::Image renderBase (const KnobDesign& k)
    {
        juce::Image image (juce::Image::ARGB, k.frameWidth, k.frameHeight, true);
        juce::Graphics g (image);

        // The outermost disc casts the shadow, which is the body when there is no skirt.
        const auto outerRadius = k.skirtRadius > 0.0f ? k.skirtRadius : k.bodyRadius;
        dropShadow (g, disc (k.centre, outerRadius), juce::Colours::black.withAlpha (0.55f), k.shadowRadius, k.shadowShift);
        // A tighter shadow close to the edge seats the knob on the panel. For a radius of 14 and a
        // shift of (7, 11) it gets radius 3 and a shift of (2, 3) after rounding. The minimum
        // keeps it blurred for small radii.
        dropShadow (g, disc (k.centre, outerRadius), juce::Colours::black.withAlpha (0.35f), juce::jmax (1, k.shadowRadius / 4),
                    k.shadowShift * 0.3f);

        if (k.skirtRadius > 0.0f)
        {
            const auto r = k.skirtRadius;
            const auto tl = k.centre.translated (-r, -r), br = k.centre.translated (r, r);
            g.setGradientFill ({ k.skirtLight, tl, k.skirtDark, br, false });
            g.fillPath (disc (k.centre, r));

            // The skirt's top is a shallow cone: lighter toward the light, darker near its outer edge.
            juce::ColourGradient cone (juce::Colours::transparentBlack, k.centre, juce::Colours::black.withAlpha (0.3f),
                                       k.centre.translated (r, 0.0f), true);
            // Holds the cone clear up to 80 percent of the radius, so the darkening is confined to
            // the outer fifth.
            cone.addColour (0.8, juce::Colours::transparentBlack);
            g.setGradientFill (cone);
            g.fillPath (disc (k.centre, r));

            g.setGradientFill ({ juce::Colours::white.withAlpha (0.7f), tl, juce::Colours::black.withAlpha (0.5f), br, false });
            // Drawn in by half the line width, so the edge line ends exactly at the skirt's
            // radius.
            g.strokePath (disc (k.centre, r - 0.75f), juce::PathStrokeType (1.5f));
        }
        return image;
    }

    /** The static lighting over the body, then the cap: drawn over the turning flutes every frame. */
    juce::Image renderCap (const KnobDesign& k)
    {
        juce::Image image (juce::Image::ARGB, k.frameWidth, k.frameHeight, true);
        juce::Graphics g (image);
        const auto c = k.centre;
        const auto body = k.bodyRadius, cap = k.capRadius;

        // Roundness of the body's side, and a rim light along the edge facing the light.
        juce::ColourGradient side (juce::Colours::transparentBlack, c, juce::Colours::black.withAlpha (0.45f),
                                   c.translated (body, 0.0f), true);
        // Keeps the shade transparent as far as the cap's edge, so it darkens just the visible
        // ring of the body; for the main knob that begins at 76 / 103, about 0.74.
        side.addColour (cap / body, juce::Colours::transparentBlack);
        g.setGradientFill (side);
        g.fillPath (disc (c, body));
        g.setGradientFill ({ juce::Colours::white.withAlpha (0.35f), c.translated (-body, -body),
                             juce::Colours::transparentWhite, c, false });
        // The gradient has faded out at the centre, so just the upper left half of this ring
        // catches light.
        g.strokePath (disc (c, body - 1.5f), juce::PathStrokeType (juce::jmax (1.5f, body * 0.04f)));

        // The cap sits a little proud of the body: its own soft shadow, then its face.
        dropShadow (g, disc (c, cap), juce::Colours::black.withAlpha (0.6f), juce::jmax (1, (int) (cap * 0.08f)),
                    { cap * 0.02f, cap * 0.05f });
        // The cap's shadow also darkened the area beneath it, so the opaque face has to follow.
        g.setGradientFill ({ k.capLight, c.translated (-cap, -cap), k.capDark, c.translated (cap, cap), false });
        g.fillPath (disc (c, cap));

        if (k.capIsMetal)
        {
            // Turned aluminium: fine concentric rings.
            for (float r = 2.0f; r < cap - 1.0f; r += 1.5f)
            {
                // Gives a repeating pattern without a counter. Radius 2 yields 14 and remainder 2,
                // which is drawn fully transparent; radius 3.5 yields 24 and remainder 0, a faint
                // white ring. This alternation continues outward, placing the white rings 3 pixels
                // apart.
                const auto ring = (int) (r * 7.0f) % 3;
                g.setColour ((ring == 0 ? juce::Colours::white : juce::Colours::black).withAlpha (ring == 2 ? 0.0f : 0.07f));
                g.drawEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c), 0.7f);
            }
        }
        else
        {
            // A slightly dished top: darker in the middle, lighter toward the lower rim.
            juce::ColourGradient dish (juce::Colours::black.withAlpha (0.18f), c, juce::Colours::transparentBlack,
                                       c.translated (cap, 0.0f), true);
            g.setGradientFill (dish);
            g.fillPath (disc (c, cap));
        }

        g.setGradientFill ({ juce::Colours::white.withAlpha (0.6f), c.translated (-cap, -cap),
                             juce::Colours::black.withAlpha (0.6f), c.translated (cap, cap), false });
        // The edge line scales with the cap but is at least 1 pixel wide: 2.66 for a cap of 76, 1
        // for a cap of 17.
        g.strokePath (disc (c, cap - 0.6f), juce::PathStrokeType (juce::jmax (1.0f, cap * 0.035f)));
        return image;
    }

    /** A soft reflection of the light on the cap's upper left, drawn last. */
    juce::Image renderGloss (const KnobDesign& k)
    {
        juce::Image image (juce::Image::ARGB, k.frameWidth, k.frameHeight, true);
        juce::Graphics g (image);
        const auto cap = k.capRadius;
        const auto spot = k.centre.translated (-cap * 0.35f, -cap * 0.45f);

        // Metal reflects more strongly than the other caps. The fade is longer than the distance
        // to the cap's near edge, so the disc below bounds it.
        juce::ColourGradient shine (juce::Colours::white.withAlpha (k.capIsMetal ? 0.35f : 0.22f), spot,
                                    juce::Colours::transparentWhite, spot.translated (cap * 0.75f, 0.0f), true);
        g.setGradientFill (shine);
        g.fillPath (disc (k.centre, cap - 1.0f));
        return image;
    }

    juce::Image renderStrip (const KnobDesign& k, int frames)
    {
        // These layers, with their blurs, are the same in each frame, so they are rendered once
        // and copied.
        const auto base = renderBase (k), cap = renderCap (k), gloss = renderGloss (k);
        const auto fluted = flutedOutline (k.bodyRadius, k.flutes, k.fluteDepth);
        const auto c = k.centre;
        // Laid out in frame coordinates, not around the origin like the fluted outline, so turning
        // the outline leaves the light where it is.
        const juce::ColourGradient bodyLight (k.bodyLight, c.translated (-k.bodyRadius, -k.bodyRadius), k.bodyDark,
                                              c.translated (k.bodyRadius, k.bodyRadius), false);

        juce::Image strip (juce::Image::ARGB, k.frameWidth, k.frameHeight * frames, true);
        juce::Graphics g (strip);

        for (int frame = 0; frame < frames; ++frame)
        {
            // Restores origin and clip after each frame; otherwise the origin shifts would add up.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin ({ 0, frame * k.frameHeight });
            // Set after the origin, so these are frame coordinates. Nothing drawn here can spill
            // into a neighbouring frame.
            g.reduceClipRegion (0, 0, k.frameWidth, k.frameHeight);

            // Rotates about the origin, where flutes and pointers are built, and then moves them
            // to the knob's centre.
            const auto turn = juce::AffineTransform::rotation (knobAngle (frame, frames)).translated (c);
            paste (g, base, 0, 0);
            drawPointer (g, k.skirtPointer, turn);

            // The flutes turn with the knob; the light on them does not.
            g.setGradientFill (bodyLight);
            g.fillPath (fluted, turn);
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.strokePath (fluted, juce::PathStrokeType (0.8f), turn);

            paste (g, cap, 0, 0);
            // Drawn after the cap layer, whose shading of the body's side would otherwise dim this
            // line.
            drawPointer (g, k.bodyPointer, turn);
            drawPointer (g, k.capPointer, turn);
            // Comes last so that the reflection also passes over the cap pointer.
            paste (g, gloss, 0, 0);
        }
        return strip;
    }
}

juce::Image mainKnobStrip()
{
    KnobDesign k;
    // Has to match the size of face::mixKnob. The shadow fits: 128 for the skirt, 11 for the shift
    // and 21 for the blur make 160 of the 172.5 available below the centre.
    k.frameWidth = k.frameHeight = 345;
    k.centre = { 172.5f, 172.5f };
    k.skirtRadius = 128.0f;
    k.skirtLight = aluminium;
    k.skirtDark = aluminiumDark;
    // Lies on the visible ring of the skirt, between the body at 103 and the edge at 128.
    k.skirtPointer = { black, 5.0f, 106.0f, 125.0f };
    k.bodyRadius = 103.0f;
    k.bodyLight = blackLight;
    k.bodyDark = black;
    k.flutes = 32;
    k.fluteDepth = 4.0f;
    k.capRadius = 76.0f;
    k.capLight = juce::Colour (0xff3e3e3e);
    k.capDark = juce::Colour (0xff0b0b0b);
    // Crosses the cap's edge at 76 and ends at 99, exactly the depth of the grooves in the body.
    k.capPointer = { palette::cream, 7.0f, 20.0f, 99.0f };
    k.shadowRadius = 14;
    k.shadowShift = { 7.0f, 11.0f };
    // An odd count gives a frame that points straight up, number 64; neighbouring frames are about
    // 2.1 degrees apart.
    return renderStrip (k, 129);
}

// Sets up variant 1 in full, then lets the other variants change what differs. An unlisted number
// gets the look of variant 1.
juce::Image smallKnobStrip (int variant)
{
    KnobDesign k;
    // Has to match face::smallKnobSize.
    k.frameWidth = k.frameHeight = 115;
    k.centre = { 57.5f, 57.5f };
    k.skirtRadius = 45.0f;
    k.skirtLight = juce::Colour (0xff3a3a3a);
    k.skirtDark = black;
    k.skirtPointer = { palette::cream, 3.0f, 38.0f, 44.0f };
    k.bodyRadius = 37.0f;
    k.bodyLight = blackLight;
    k.bodyDark = black;
    k.flutes = 18;
    k.fluteDepth = 2.0f;
    k.capRadius = 26.0f;
    k.capLight = juce::Colour (0xff3c3c3c);
    k.capDark = juce::Colour (0xff0b0b0b);
    k.capPointer = { palette::cream, 4.0f, 7.0f, 35.0f };
    k.shadowRadius = 6;
    k.shadowShift = { 3.0f, 5.0f };

    switch (variant)
    {
        case 2:  // aluminium skirt and turned metal cap
            k.skirtLight = aluminium;
            k.skirtDark = aluminiumDark;
            // Replaces just the colour; width and radii stay as set above.
            k.skirtPointer.colour = black;
            k.capLight = aluminium;
            k.capDark = aluminiumDark;
            k.capIsMetal = true;
            // A black line would be lost on the black body, so it stops inside the cap at 23.5,
            // and a cream line continues on the body from 28 to 35.
            k.capPointer = { black, 3.5f, 6.0f, 23.5f };
            k.bodyPointer = { palette::cream, 3.5f, 28.0f, 35.0f };
            break;
        case 3:  // red pointer, for the drive
            k.skirtPointer.colour = red;
            k.capPointer.colour = red;
            break;
        case 4:  // ivory
            // A radius of 0 drops the skirt disc and lets the body cast the shadow; the body is
            // widened from 37 to 43 to make up for it.
            k.skirtRadius = 0.0f;
            k.bodyRadius = 43.0f;
            k.bodyLight = ivory;
            k.bodyDark = ivoryDark;
            k.flutes = 22;
            k.fluteDepth = 2.2f;
            k.capRadius = 30.0f;
            k.capLight = ivory;
            k.capDark = juce::Colour (0xffcabd98);
            // Black shows on both the ivory cap and the ivory body, so a single line can run
            // across the cap's edge at 30.
            k.capPointer = { black, 4.0f, 7.0f, 41.0f };
            break;
        default:
            break;
    }
    return renderStrip (k, 129);
}

juce::Image ioKnobStrip()
{
    KnobDesign k;
    // Width and height have to match face::inputKnob and face::outputKnob.
    k.frameWidth = 80;
    k.frameHeight = 68;
    // One pixel above the middle, leaving 35 pixels below for the shadow: 24 for the body, 4 for
    // the rounded shift and 6 for the blur.
    k.centre = { 40.0f, 33.0f };
    k.bodyRadius = 24.0f;
    k.bodyLight = blackLight;
    k.bodyDark = black;
    k.flutes = 14;
    k.fluteDepth = 1.6f;
    k.capRadius = 17.0f;
    k.capLight = juce::Colour (0xff3c3c3c);
    k.capDark = juce::Colour (0xff0b0b0b);
    k.capPointer = { palette::cream, 3.0f, 5.0f, 22.0f };
    k.shadowRadius = 4;
    k.shadowShift = { 2.0f, 3.5f };
    // Frame 73 of the 147 points straight up, and each step is about 1.85 degrees.
    return renderStrip (k, 147);
}
} // namespace resgen::artwork
