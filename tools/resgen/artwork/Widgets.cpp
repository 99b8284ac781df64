/*
 * Paints the panel's switches, clip lamp, meter, dropdown, dialog buttons and icons into images
 * held in memory and returns them. Each function starts from a transparent ARGB image and layers
 * it from back to front, so the order of the fills decides what stays visible. Controls with
 * states become vertical strips with one frame per state, the off or empty state at the top. The
 * functions share only constants and the helpers of Kit.h, so they can be called in any order.
 */
#include "Kit.h"

namespace resgen::artwork
{
namespace
{
    /** A two-frame strip: `drawFrame (g, on)` paints one frame at the origin. */
    template <typename DrawFrame>
    juce::Image twoFrames (int width, int frameHeight, DrawFrame&& drawFrame)
    {
        // Cleared to transparent, so whatever a frame leaves unpainted lets the background show
        // through. A 154 by 58 frame gives a strip of 154 by 116, with off in rows 0 to 57 and on
        // in rows 58 to 115.
        juce::Image strip (juce::Image::ARGB, width, frameHeight * 2, true);
        juce::Graphics g (strip);
        for (int on = 0; on < 2; ++on)
        {
            // Undoes the origin and the clip after each pass. Without it the clip of the first
            // frame would still hold in the second pass, and the on frame would be cut away
            // entirely.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin ({ 0, on * frameHeight });
            // The clip is given relative to the new origin, so it has to follow setOrigin. It
            // keeps shadows and glows from bleeding into the neighbouring frame.
            g.reduceClipRegion (0, 0, width, frameHeight);
            drawFrame (g, on == 1);
        }
        return strip;
    }
}

// Both states use the same box and letter outlines, so the word does not shift when the switch
// changes frame. The lambda holds the caption by reference, which works because twoFrames calls it
// before returning.
juce::Image captionSwitch (const juce::String& caption)
{
    return twoFrames (154, 58, [&] (juce::Graphics& g, bool on)
    {
        // Leaves a margin of 2 pixels at the left, top and right and 3 at the bottom, which the
        // outer line of the lit key needs.
        const auto box = juce::Rectangle<float> (2.0f, 2.0f, 150.0f, 53.0f);
        const auto outline = roundedBox (box, 9.0f);
        const auto font = faceFont (19.0f, true, 0.08f);
        // The word is turned into a path so that one shape can be filled, shifted for its shadow
        // and handed to glow.
        const auto letters = textPath (caption, font, box.translated (0.0f, 0.5f), juce::Justification::centred);

        if (! on)
        {
            // Off: the word and its frame printed in cream on the green paint, as a legend around a flush key.
            g.setColour (juce::Colours::black.withAlpha (0.12f));
            g.fillPath (outline);
            g.setColour (juce::Colours::black.withAlpha (0.3f));
            // Insetting the box by 0.5 and the corner from 9 to 8.5 keeps this curve parallel to
            // the outline. The dark copy sits one pixel lower and is painted first, so only its
            // lower edge shows beneath the cream.
            g.strokePath (roundedBox (box.reduced (0.5f), 8.5f), juce::PathStrokeType (2.5f), juce::AffineTransform::translation (0.0f, 1.0f));
            g.fillPath (letters, juce::AffineTransform::translation (0.0f, 1.0f));
            g.setColour (palette::cream.withAlpha (0.92f));
            g.strokePath (roundedBox (box.reduced (0.5f), 8.5f), juce::PathStrokeType (2.2f));
            g.fillPath (letters);
            // Leaves only this frame's lambda; twoFrames then goes on to the on frame.
            return;
        }

        // On: a dark lit key, its word glowing amber behind the glass.
        g.setGradientFill ({ juce::Colour (0xff2a2f2a), 0.0f, box.getY(), juce::Colour (0xff121512), 0.0f, box.getBottom(), false });
        g.fillPath (outline);
        // Goes over the key's fill but under the glow and the letters, so the recess does not
        // darken the lit word.
        innerShadow (g, outline, juce::Colours::black.withAlpha (0.9f), 5, { 0.0f, 3.0f });
        glow (g, letters, palette::amber.withAlpha (0.95f), 7);
        g.setColour (juce::Colour (0xffffe2a6));
        g.fillPath (letters);
        // The sheen fades out at the middle of the box, y = 28.5. Below that the gradient holds
        // its transparent end colour, so filling the whole shape leaves the lower half unchanged.
        g.setGradientFill ({ juce::Colours::white.withAlpha (0.10f), 0.0f, box.getY(), juce::Colours::transparentWhite, 0.0f, box.getCentreY(), false });
        g.fillPath (roundedBox (box.reduced (2.0f), 7.0f));
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.strokePath (roundedBox (box.reduced (0.5f), 8.5f), juce::PathStrokeType (1.5f));
        g.setColour (palette::cream.withAlpha (0.5f));
        // Half a pixel outside the box with a width of 1, this line covers just the first pixel
        // beyond the key's edge and stays inside the margin.
        g.strokePath (roundedBox (box.expanded (0.5f), 9.5f), juce::PathStrokeType (1.0f));
    });
}

// The washer, nut and bushing are painted the same way in both frames; only the lever and its ball
// depend on the state.
juce::Image toggleSwitch()
{
    return twoFrames (115, 115, [] (juce::Graphics& g, bool on)
    {
        const juce::Point<float> c (57.5f, 57.5f);
        // Builds a diagonal gradient across the square around a circle of radius r, from upper
        // left to lower right. Passing the light colour first makes a part look raised; the
        // bushing below passes the darker one first and so looks hollow.
        const auto chrome = [&] (float r, juce::Colour light, juce::Colour dark)
        {
            return juce::ColourGradient (light, c.translated (-r, -r), dark, c.translated (r, r), false);
        };

        // Washer, hex nut and bushing, lit from the upper left.
        dropShadow (g, disc (c, 29.0f), juce::Colours::black.withAlpha (0.5f), 5, { 2.0f, 4.0f });
        g.setGradientFill (chrome (29.0f, juce::Colour (0xfff4f4f2), juce::Colour (0xff777a75)));
        g.fillPath (disc (c, 29.0f));
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.strokePath (disc (c, 28.5f), juce::PathStrokeType (1.0f));

        juce::Path nut;
        // JUCE measures the start angle clockwise from the top, so 30 degrees puts corners at 30,
        // 90, 150 and so on: points to the left and right, flat sides at top and bottom.
        nut.addPolygon (c, 6, 22.0f, juce::MathConstants<float>::pi / 6.0f);
        dropShadow (g, nut, juce::Colours::black.withAlpha (0.45f), 2, { 1.0f, 2.0f });
        g.setGradientFill (chrome (22.0f, juce::Colour (0xffe9eae6), juce::Colour (0xff62655f)));
        g.fillPath (nut);
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.strokePath (nut, juce::PathStrokeType (0.8f));

        g.setGradientFill (chrome (12.0f, juce::Colour (0xff5b5e59), juce::Colour (0xffe2e3df)));
        g.fillPath (disc (c, 12.0f));
        g.setColour (juce::Colour (0xff1e201d));
        g.fillPath (disc (c, 7.5f));

        // The bat lever: down when off, up when on.
        const auto direction = on ? -1.0f : 1.0f;
        const auto tip = c.translated (0.0f, direction * 42.0f);
        juce::Path lever;
        lever.startNewSubPath (c.translated (-6.5f, 0.0f));
        lever.lineTo (tip.translated (-3.8f, 0.0f));
        lever.lineTo (tip.translated (3.8f, 0.0f));
        lever.lineTo (c.translated (6.5f, 0.0f));
        lever.closeSubPath();
        lever.addEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (tip));
        lever.addEllipse (juce::Rectangle<float> (13.0f, 13.0f).withCentre (c));
        lever.setUsingNonZeroWinding (true);

        dropShadow (g, lever, juce::Colours::black.withAlpha (0.55f), 4, { 4.0f, 5.0f });

        // The shading runs only from left to right, so the same gradient suits the lever pointing
        // up or down. The brightest stop, at 0.3 of 14 pixels, falls 2.8 pixels left of the axis.
        juce::ColourGradient cylinder (juce::Colour (0xff6a6d68), c.translated (-7.0f, 0.0f), juce::Colour (0xff3f423d),
                                       c.translated (7.0f, 0.0f), false);
        cylinder.addColour (0.3, juce::Colour (0xfffafaf8));
        cylinder.addColour (0.55, juce::Colour (0xffb8bab5));
        g.setGradientFill (cylinder);
        g.fillPath (lever);

        // The ball end: a sphere with its own highlight.
        const auto ball = juce::Rectangle<float> (16.0f, 16.0f).withCentre (tip);
        // A radial gradient: the first point is its centre and the distance to the second its
        // radius, here about 12. The centre is moved up and left of the ball's middle, so the
        // lower right rim, about 11.5 away, comes out almost fully dark.
        juce::ColourGradient sphere (juce::Colours::white, tip.translated (-2.5f, -2.5f), juce::Colour (0xff4d504b),
                                     tip.translated (6.0f, 6.0f), true);
        sphere.addColour (0.4, juce::Colour (0xffc8cac5));
        g.setGradientFill (sphere);
        g.fillEllipse (ball);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawEllipse (ball, 0.8f);
    });
}

juce::Image clipLight()
{
    return twoFrames (26, 26, [] (juce::Graphics& g, bool lit)
    {
        const juce::Point<float> c (13.0f, 13.0f);
        const auto bezel = juce::Rectangle<float> (22.0f, 22.0f).withCentre (c);
        const auto lens = juce::Rectangle<float> (15.0f, 15.0f).withCentre (c);

        g.setGradientFill ({ juce::Colour (0xffeeeeea), bezel.getTopLeft(), juce::Colour (0xff595c57), bezel.getBottomRight(), false });
        g.fillEllipse (bezel);
        // The same diagonal as the bezel but with dark and light swapped, which makes this ring
        // look like the inner wall of a hole around the lens.
        g.setGradientFill ({ juce::Colour (0xff50534e), bezel.getTopLeft(), juce::Colour (0xffdcddd9), bezel.getBottomRight(), false });
        g.fillEllipse (lens.expanded (1.5f));

        // Each branch leaves its gradient as the current fill, and the shared fillEllipse after
        // the branches uses it. The glow comes before that fill, so the lens covers its middle and
        // the halo remains on the bezel.
        if (lit)
        {
            juce::Path lensPath;
            lensPath.addEllipse (lens);
            glow (g, lensPath, juce::Colour (0xffff2a18).withAlpha (0.9f), 4);
            juce::ColourGradient hot (juce::Colour (0xffffd9c8), c.translated (-1.0f, -1.0f), juce::Colour (0xffc21206),
                                      c.translated (7.5f, 0.0f), true);
            hot.addColour (0.35, juce::Colour (0xffff4a2e));
            g.setGradientFill (hot);
        }
        else
        {
            juce::ColourGradient dark (juce::Colour (0xff6a1810), c.translated (-2.0f, -2.0f), juce::Colour (0xff230403),
                                       c.translated (7.5f, 0.0f), true);
            g.setGradientFill (dark);
        }
        g.fillEllipse (lens);

        // The dome's reflection of the light.
        g.setGradientFill ({ juce::Colours::white.withAlpha (lit ? 0.75f : 0.45f), c.translated (-3.0f, -4.5f),
                             juce::Colours::transparentWhite, c.translated (-3.0f, -0.5f), false });
        g.fillEllipse (juce::Rectangle<float> (8.0f, 5.0f).withCentre (c.translated (-1.5f, -3.5f)));
    });
}

// Draws one frame for each level, from all bars dark to all bars lit, with the next bar fading in
// gradually between whole steps.
juce::Image meterStrip()
{
    // The width is 43 segments times the pitch of 8. Bars start at x = 1, so the last one covers
    // 337 to 343 and leaves one pixel free at each end. Change these numbers together with those
    // in the meter namespace.
    constexpr int frames = 147, width = 344, frameHeight = 18;
    using namespace meter;

    juce::Image strip (juce::Image::ARGB, width, frameHeight * frames, true);
    juce::Graphics g (strip);

    // Colour of each segment by the level it stands for: green, amber from -5 dB, red from -3 dB.
    const auto segmentColour = [] (int segment)
    {
        // Maps the middle of the bar linearly from -20 dB at the left edge to 0 dB at the right.
        // Segment 31 has its centre at 252, about -5.3 dB, and is green; segment 32 gives about
        // -4.9 and is amber; segment 37 gives about -2.6 and is the first red one.
        const auto centre = (float) (1 + segment * pitch) + (float) segmentWidth * 0.5f;
        const auto decibels = -20.0f + 20.0f * centre / (float) width;
        return decibels < -5.0f ? juce::Colour (0xff6cf05a) : decibels < -3.0f ? juce::Colour (0xffffc53a) : juce::Colour (0xffff3b26);
    };

    for (int frame = 0; frame < frames; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin ({ 0, frame * frameHeight });
        g.reduceClipRegion (0, 0, width, frameHeight);
        g.fillAll (palette::well);

        // Counts lit bars with a fraction: frame 0 gives 0 and frame 146 gives 43. Dividing by
        // frames - 1 is what lets the last frame light the whole row.
        const auto litSegments = (float) segments * (float) frame / (float) (frames - 1);
        for (int s = 0; s < segments; ++s)
        {
            // The share of this bar that is lit. Frame 73 gives 21.5, so bars 0 to 20 get 1, bar
            // 21 gets 0.5 and the rest get 0.
            const auto lit = juce::jlimit (0.0f, 1.0f, litSegments - (float) s);
            const auto colour = segmentColour (s);
            const auto segment = juce::Rectangle<float> ((float) (1 + s * pitch), (float) segmentTop,
                                                         (float) segmentWidth, (float) segmentHeight);
            // An unlit bar keeps a dim, greyer version of its own colour, so the scale can be read
            // on a dark meter; lit blends it towards the full colour.
            const auto body = colour.withMultipliedSaturation (0.6f).withMultipliedBrightness (0.15f)
                                  .interpolatedWith (colour, lit);

            if (lit > 0.0f)
            {
                g.setColour (colour.withAlpha (0.22f * lit));
                // The halo reaches 1.5 pixels into the 2 pixel gap between bars, so it never
                // touches the next bar, whatever the drawing order.
                g.fillRoundedRectangle (segment.expanded (1.5f), 2.5f);
            }
            g.setGradientFill ({ body.brighter (0.25f + 0.25f * lit), 0.0f, segment.getY(), body.darker (0.3f), 0.0f, segment.getBottom(), false });
            g.fillRoundedRectangle (segment, 1.2f);
            g.setColour (juce::Colours::white.withAlpha (0.06f + 0.25f * lit));
            g.fillRect (segment.withHeight (1.5f).reduced (1.0f, 0.0f).translated (0.0f, 1.0f));
        }
    }
    return strip;
}

// Paints only the empty control; the cream display carries no preset name.
juce::Image presetDropdown()
{
    juce::Image image (juce::Image::ARGB, 726, 54, true);
    juce::Graphics g (image);
    const auto frame = juce::Rectangle<float> (1.0f, 1.0f, 724.0f, 51.0f);
    const auto window = frame.reduced (5.0f);

    // A black frame with a cream display inside and a separate arrow well at the right end.
    dropShadow (g, roundedBox (frame, 8.0f), juce::Colours::black.withAlpha (0.45f), 2, { 0.0f, 1.5f });
    g.setGradientFill ({ juce::Colour (0xff2d322d), 0.0f, frame.getY(), juce::Colour (0xff0f120f), 0.0f, frame.getBottom(), false });
    g.fillPath (roundedBox (frame, 8.0f));
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.strokePath (roundedBox (frame.reduced (0.5f), 7.5f), juce::PathStrokeType (1.0f));

    const auto display = roundedBox (window, 4.0f);
    g.setGradientFill ({ palette::glass.brighter (0.04f), 0.0f, window.getY(), juce::Colour (0xffc9d1b9), 0.0f, window.getBottom(), false });
    g.fillPath (display);
    innerShadow (g, display, juce::Colours::black.withAlpha (0.55f), 4, { 0.0f, 2.5f });
    g.setGradientFill ({ juce::Colours::white.withAlpha (0.2f), 0.0f, window.getY(), juce::Colours::transparentWhite, 0.0f,
                         window.getCentreY(), false });
    // The height ends the sheen at y = 26.5, just where its gradient turns transparent, so no
    // lower edge shows. The inset of 3 keeps the square corners inside the display's rounded ones.
    g.fillRect (window.reduced (3.0f).withHeight (window.getHeight() * 0.5f - 3.0f));

    // withLeft keeps the right edge, so the well spans x = 689 to 720. A dark line and a light
    // line beside it then read as a groove.
    const auto arrowWell = window.withLeft (689.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (arrowWell.withWidth (1.5f));
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillRect (arrowWell.withWidth (1.0f).translated (1.5f, 0.0f));

    juce::Path triangle;
    const auto centre = arrowWell.getCentre().translated (0.5f, 1.0f);
    triangle.addTriangle (centre.translated (-8.5f, -5.0f), centre.translated (8.5f, -5.0f), centre.translated (0.0f, 6.0f));
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillPath (triangle, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (palette::ink);
    g.fillPath (triangle);
    return image;
}

juce::Image dialogButton (const juce::String& caption, juce::Colour faceColour, juce::Colour textColour)
{
    juce::Image image (juce::Image::ARGB, 227, 68, true);
    juce::Graphics g (image);
    const auto box = juce::Rectangle<float> (3.0f, 2.0f, 221.0f, 61.0f);
    const auto shape = roundedBox (box, 10.0f);

    dropShadow (g, shape, juce::Colours::black.withAlpha (0.5f), 2, { 0.0f, 2.0f });
    g.setGradientFill ({ faceColour.brighter (0.18f), 0.0f, box.getY(), faceColour.darker (0.25f), 0.0f, box.getBottom(), false });
    g.fillPath (shape);
    // The highlight is a stroke whose gradient runs out 20 pixels below the top, so it brightens
    // the upper rim and leaves the lower one alone.
    g.setGradientFill ({ juce::Colours::white.withAlpha (0.35f), 0.0f, box.getY(), juce::Colours::transparentWhite, 0.0f, box.getY() + 20.0f, false });
    g.strokePath (roundedBox (box.reduced (1.5f), 8.5f), juce::PathStrokeType (1.5f));
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.strokePath (roundedBox (box.reduced (0.5f), 9.5f), juce::PathStrokeType (1.0f));

    const auto letters = textPath (caption, faceFont (29.0f, true, 0.1f), box, juce::Justification::centred);
    // Picks the edge that makes the caption look cut in: light text gets a dark copy one pixel
    // above, dark text a white copy one pixel below. A brightness of exactly 0.5 counts as dark.
    const auto textIsLight = textColour.getPerceivedBrightness() > 0.5f;
    g.setColour ((textIsLight ? juce::Colours::black : juce::Colours::white).withAlpha (0.35f));
    g.fillPath (letters, juce::AffineTransform::translation (0.0f, textIsLight ? -1.0f : 1.0f));
    g.setColour (textColour);
    g.fillPath (letters);
    return image;
}

juce::Image arrowIcon (int size, float angleFromTop, juce::Colour ink)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto s = (float) size;
    const juce::Point<float> c (s * 0.5f, s * 0.5f);

    // A rounded triangle pointing to twelve o'clock, turned into place.
    juce::Path triangle;
    // Built around (0, 0) in fractions of the size, so it scales with the icon. At size 40 the tip
    // is 12 above the origin and the base 8.8 below it.
    triangle.addTriangle ({ 0.0f, -s * 0.3f }, { s * 0.3f, s * 0.22f }, { -s * 0.3f, s * 0.22f });
    triangle = triangle.createPathWithRoundedCorners (s * 0.06f);
    // Turns about the origin first and moves to the centre afterwards; the other order would swing
    // the arrow around the image's corner. Positive angles turn clockwise, so half of pi points
    // right.
    triangle.applyTransform (juce::AffineTransform::rotation (angleFromTop).translated (c));

    // A dark shadow sets off light ink but would be lost beside dark ink, which gets a white lip
    // below instead.
    const auto light = ink.getPerceivedBrightness() > 0.5f;
    if (light)
        dropShadow (g, triangle, juce::Colours::black.withAlpha (0.55f), 2, { 0.5f, 1.5f });
    else
    {
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.fillPath (triangle, juce::AffineTransform::translation (0.0f, 1.0f));
    }
    // Set in image coordinates after the turn, so the upper side is the lighter one whichever way
    // the arrow points.
    g.setGradientFill ({ ink.brighter (0.15f), 0.0f, c.y - s * 0.3f, ink.darker (0.15f), 0.0f, c.y + s * 0.3f, false });
    g.fillPath (triangle);
    return image;
}

juce::Image saveIcon()
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);

    // A floppy disk: the body with a cut corner, the shutter and the label.
    juce::Path disk;
    disk.startNewSubPath (6.0f, 6.0f);
    disk.lineTo (28.5f, 6.0f);
    disk.lineTo (34.0f, 11.5f);
    disk.lineTo (34.0f, 34.0f);
    disk.lineTo (6.0f, 34.0f);
    disk.closeSubPath();
    disk = disk.createPathWithRoundedCorners (2.5f);

    juce::Path holes;
    holes.addRoundedRectangle (12.0f, 6.0f, 14.0f, 9.0f, 1.0f);
    holes.addRoundedRectangle (11.0f, 21.0f, 18.0f, 13.0f, 1.5f);
    // A copy, so that disk stays solid and casts an unbroken shadow, which then shows through the
    // openings in the icon.
    juce::Path shape (disk);
    shape.addPath (holes);
    // Even-odd filling makes nesting count: the shutter and label lie inside the disk and become
    // holes, while the slot lies inside the shutter hole, a third layer, and is filled again. The
    // rule belongs to the path, so it also covers the slot added afterwards.
    shape.setUsingNonZeroWinding (false);
    juce::Path slot;
    slot.addRoundedRectangle (21.0f, 7.5f, 3.0f, 6.0f, 0.8f);
    shape.addPath (slot);

    dropShadow (g, disk, juce::Colours::black.withAlpha (0.5f), 2, { 0.5f, 1.5f });
    g.setGradientFill ({ palette::cream.brighter (0.1f), 0.0f, 6.0f, palette::cream.darker (0.12f), 0.0f, 34.0f, false });
    g.fillPath (shape);
    return image;
}

juce::Image deleteIcon()
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);

    // A waste bin: lid with handle, a tapered can with three grooves.
    juce::Path bin;
    // The lid and handle meet at y = 9 without overlapping. This matters because under the
    // even-odd rule set below, any overlap would turn into a hole.
    bin.addRoundedRectangle (7.0f, 9.0f, 26.0f, 4.0f, 1.5f);
    bin.addRoundedRectangle (16.0f, 5.0f, 8.0f, 4.0f, 1.5f);
    juce::Path can;
    can.startNewSubPath (9.5f, 15.0f);
    can.lineTo (30.5f, 15.0f);
    can.lineTo (28.5f, 35.0f);
    can.lineTo (11.5f, 35.0f);
    can.closeSubPath();
    // Rounded on its own before joining the bin, so the lid and handle keep the corner sizes they
    // were given.
    can = can.createPathWithRoundedCorners (2.0f);
    bin.addPath (can);
    juce::Path handleHole;
    handleHole.addRoundedRectangle (18.0f, 7.0f, 4.0f, 2.0f, 0.5f);
    // Grooves 2 pixels wide at these positions have their centres at 15.5, 20 and 24.5,
    // symmetrical about the middle of the 40 pixel icon.
    for (auto x : { 14.5f, 19.0f, 23.5f })
        handleHole.addRoundedRectangle (x, 18.5f, 2.0f, 13.0f, 1.0f);
    bin.addPath (handleHole);
    bin.setUsingNonZeroWinding (false);

    dropShadow (g, bin, juce::Colours::black.withAlpha (0.5f), 2, { 0.5f, 1.5f });
    g.setGradientFill ({ palette::cream.brighter (0.1f), 0.0f, 5.0f, palette::cream.darker (0.12f), 0.0f, 35.0f, false });
    g.fillPath (bin);
    return image;
}
} // namespace resgen::artwork
