/*
 * Paints soft shadows, metal and grain textures, lettering and small face fittings with JUCE
 * graphics. A shadow starts as a path, is filled white into a single-channel mask, blurred there,
 * and then stamped onto the target in the chosen colour. Lettering is turned into paths first, so
 * the same shadow code can shade it. The textures bypass the graphics context and write pixels
 * computed from a hash of coordinates and seed. Fonts are cached on first use.
 */
#include "Kit.h"

#include <vector>

namespace resgen::artwork
{
namespace
{
    juce::Typeface::Ptr loadTypeface (const char* fileName)
    {
        const auto file = juce::File ("/usr/share/fonts/truetype/liberation2").getChildFile (fileName);
        juce::MemoryBlock data;
        // An empty file counts as missing too, so both cases end in an exception that names the
        // path.
        if (! file.loadFileAsData (data) || data.getSize() == 0)
            throw std::runtime_error ("missing font " + file.getFullPathName().toStdString());
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    /** One pass of a running-sum box filter along a line of `count` samples spaced by `stride`. */
    void boxPass (std::vector<float>& line, std::vector<float>& scratch, int radius)
    {
        // The line needs at least one sample, because the clamp below has no valid index for an
        // empty one, and scratch must be as long as the line.
        const auto count = (int) line.size();
        const auto window = (float) (2 * radius + 1);
        auto sum = 0.0f;
        // Positions beyond either end repeat the end sample, so a constant line stays constant
        // right up to its borders.
        const auto at = [&] (int i) { return line[(size_t) juce::jlimit (0, count - 1, i)]; };

        for (int i = -radius; i <= radius; ++i)
            sum += at (i);

        for (int i = 0; i < count; ++i)
        {
            scratch[(size_t) i] = sum / window;
            sum += at (i + radius + 1) - at (i - radius);
        }
        // The sums need the unfiltered samples until the end, so results are collected in scratch
        // and swapped in; the next pass can then read them from line.
        line.swap (scratch);
    }

    /** A fast, fixed-seed hash noise in [-1, 1] so that textures never depend on a random generator's state. */
    float hashNoise (int x, int y, int seed)
    {
        // Unsigned arithmetic wraps by definition, so large or negative coordinates and seeds
        // still give a repeatable value.
        auto h = (uint32_t) x * 374761393u + (uint32_t) y * 668265263u + (uint32_t) seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        h ^= h >> 16;
        // The low 16 bits map 0 to -1 and 65535 to 1.
        return (float) (h & 0xffff) / 32767.5f - 1.0f;
    }
}

juce::Font faceFont (float height, bool bold, float extraKerning)
{
    // Both weights load on the first call, whichever is asked for. If loading throws, the static
    // stays uninitialised and the next call tries again.
    static const auto regular = loadTypeface ("LiberationSans-Regular.ttf");
    static const auto heavy = loadTypeface ("LiberationSans-Bold.ttf");

    juce::Font font (bold ? heavy : regular);
    font.setHeight (height);
    font.setExtraKerningFactor (extraKerning);
    return font;
}

void blurMask (juce::Image& mask, int radius)
{
    // Without a positive radius the mask keeps its crisp edge.
    if (radius <= 0)
        return;

    const juce::Image::BitmapData bits (mask, juce::Image::BitmapData::readWrite);
    const auto w = bits.width, h = bits.height;
    const auto alphaOffset = mask.getFormat() == juce::Image::ARGB ? 3 : 0;

    // A third of the radius per pass: three passes then spread about as far as one pass of the full radius.
    const auto passRadius = juce::jmax (1, radius / 2);
    std::vector<float> line, scratch;

    // The pixel accessor takes a line number and a position along it, which lets the same code
    // filter rows and columns.
    const auto blurLines = [&] (int lines, int length, auto&& pixel)
    {
        line.resize ((size_t) length);
        scratch.resize ((size_t) length);
        for (int l = 0; l < lines; ++l)
        {
            for (int i = 0; i < length; ++i)
                line[(size_t) i] = *pixel (l, i);
            for (int pass = 0; pass < 3; ++pass)
                boxPass (line, scratch, passRadius);
            // Float rounding in the running sums can stray slightly outside the byte range, so the
            // value is clamped before the cast.
            for (int i = 0; i < length; ++i)
                *pixel (l, i) = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (line[(size_t) i]));
        }
    };

    // The columns are filtered on the result of the rows; together the two one-dimensional blurs
    // make the two-dimensional one.
    blurLines (h, w, [&] (int y, int x) { return bits.getPixelPointer (x, y) + alphaOffset; });
    blurLines (w, h, [&] (int x, int y) { return bits.getPixelPointer (x, y) + alphaOffset; });
}

// Fills the shape, or with inverted everything in the area except the shape, in white on a cleared
// mask whose pixel (0, 0) is the area's top left corner.
static juce::Image maskOf (const juce::Path& shape, juce::Rectangle<int> area, bool inverted)
{
    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (mask);
    g.setColour (juce::Colours::white);
    const auto toMask = juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY());

    if (inverted)
    {
        juce::Path outside;
        outside.addRectangle (area.toFloat());
        outside.addPath (shape);
        // Even-odd filling leaves out points enclosed by both the rectangle and the shape. The
        // hole of an "o" lies inside three outlines and is filled again, as it belongs to the
        // outside.
        outside.setUsingNonZeroWinding (false);
        g.fillPath (outside, toMask);
    }
    else
    {
        g.fillPath (shape, toMask);
    }
    return mask;
}

void dropShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius, juce::Point<float> offset)
{
    // The margin of twice the radius plus 2 holds the whole blur: for radius 14 it is 30 pixels
    // against a reach of 21.
    const auto area = shape.getBounds().expanded ((float) radius * 2.0f + 2.0f).getSmallestIntegerContainer();
    auto mask = maskOf (shape, area, false);
    blurMask (mask, radius);
    g.setColour (colour);
    // The last argument makes the mask a stencil for the current colour. The offset is rounded to
    // whole pixels, so 1.5 moves the shadow by 2.
    g.drawImageAt (mask, area.getX() + juce::roundToInt (offset.x), area.getY() + juce::roundToInt (offset.y), true);
}

void innerShadow (juce::Graphics& g, const juce::Path& recess, juce::Colour colour, int radius, juce::Point<float> offset)
{
    // The offset moves the inverted mask, so it must stay within this margin or an unshaded strip
    // would open inside the recess. Radius 4 gives 16 pixels, ample for a shift of 3.
    const auto area = recess.getBounds().expanded ((float) radius * 2.0f + 8.0f).getSmallestIntegerContainer();
    auto mask = maskOf (recess, area, true);
    blurMask (mask, radius);

    // The clip keeps the surroundings from darkening, and the saved state gives the caller its own
    // clip back.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (recess);
    g.setColour (colour);
    g.drawImageAt (mask, area.getX() + juce::roundToInt (offset.x), area.getY() + juce::roundToInt (offset.y), true);
}

void glow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius)
{
    // Without an offset the colour spreads evenly. It also covers the shape itself, so a shape
    // meant to keep its own colour is drawn afterwards.
    dropShadow (g, shape, colour, radius, {});
}

void brushedMetal (juce::Image& image, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom, int seed)
{
    // Clipping keeps the pixel writes inside the image. The gradient and the streaks then start
    // from the clipped area, not from the requested one.
    area = area.getIntersection (image.getBounds());
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readWrite);
    std::vector<float> streak ((size_t) area.getWidth()), scratch (streak.size());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Streaks: noise drawn out along the row, with a slow brightness drift per row.
        for (int x = 0; x < area.getWidth(); ++x)
            streak[(size_t) x] = hashNoise (x, y, seed);
        // Two passes with a window of 49 samples smear the noise into long streaks and also
        // flatten it, hence its larger weight below.
        for (int pass = 0; pass < 2; ++pass)
            boxPass (streak, scratch, 24);

        // The column is fixed at 0, so the whole row shares one value of at most 0.012 either way.
        const auto rowShade = hashNoise (0, y, seed + 7) * 0.012f;
        // Dividing by the height less one lets the last row reach the bottom colour exactly; the
        // minimum of 1 avoids a division by zero for a single row.
        const auto proportion = (float) (y - area.getY()) / (float) juce::jmax (1, area.getHeight() - 1);
        const auto base = top.interpolatedWith (bottom, proportion);

        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto shade = rowShade + streak[(size_t) x] * 0.09f + hashNoise (x, y, seed + 3) * 0.006f;
            // Both calls expect a non-negative amount, so the sign picks the call and is then
            // removed.
            const auto colour = shade > 0 ? base.brighter (shade * 2.2f) : base.darker (-shade * 1.6f);
            bits.setPixelColour (area.getX() + x, y, colour);
        }
    }
}

void addGrain (juce::Image& image, juce::Rectangle<int> area, float amount, int seed)
{
    area = area.getIntersection (image.getBounds());
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readWrite);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = bits.getPixelColour (x, y);
            // Fine noise is mixed with noise shared by blocks of 3 by 3 pixels. The weights add up
            // to 1, which keeps n in [-1, 1]. Coordinates are those of the image, so adjoining
            // areas with one seed continue the same grain.
            const auto n = hashNoise (x, y, seed) * 0.6f + hashNoise (x / 3, y / 3, seed + 11) * 0.4f;
            const auto shaded = n > 0 ? c.brighter (n * amount) : c.darker (-n * amount);
            bits.setPixelColour (x, y, shaded.withAlpha (c.getAlpha()));
        }
}

juce::Path textPath (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                     juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The line is laid out at the origin first, because justifying needs its finished extent.
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

void paste (juce::Graphics& g, const juce::Image& image, int x, int y)
{
    // The opacity stays at 1 afterwards, so callers set their next fill again.
    g.setOpacity (1.0f);
    g.drawImageAt (image, x, y);
}

void engrave (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
              juce::Justification justification, juce::Colour ink)
{
    const auto letters = textPath (text, font, area, justification);
    // The pale copy goes down first, 1.2 pixels lower; the ink then covers it except for a sliver
    // along the lower edges.
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.fillPath (letters, juce::AffineTransform::translation (0.0f, 1.2f));
    g.setColour (ink);
    g.fillPath (letters);

    // Large letters are cut deep enough to show their upper walls in shade.
    if (font.getHeight() >= 30.0f)
        innerShadow (g, letters, juce::Colours::black.withAlpha (0.55f), 2, { 0.0f, font.getHeight() * 0.025f });
}

void recessedWell (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour inside)
{
    juce::Path outer, inner;
    // Enlarging the corner by the same 2 pixels keeps the lip equally wide around the bends. The
    // inner shape is painted over this one, leaving a ring.
    outer.addRoundedRectangle (area.expanded (2.0f), cornerSize + 2.0f);
    inner.addRoundedRectangle (area, cornerSize);

    // The lip: shaded where it faces away from the light, lit along its lower edge.
    g.setGradientFill ({ juce::Colours::black.withAlpha (0.45f), area.getX(), area.getY(),
                         juce::Colours::white.withAlpha (0.75f), area.getX(), area.getBottom(), false });
    g.fillPath (outer);

    g.setGradientFill ({ inside.brighter (0.08f), area.getX(), area.getY(), inside, area.getX(), area.getBottom(), false });
    g.fillPath (inner);
    // The shift to the right and down puts the darkest shade along the upper and left walls.
    innerShadow (g, inner, juce::Colours::black.withAlpha (0.85f), 4, { 1.0f, 3.0f });
}

void panelScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float angle)
{
    const auto head = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    juce::Path headPath;
    headPath.addEllipse (head);

    dropShadow (g, headPath, juce::Colours::black.withAlpha (0.45f), 2, { 1.0f, 1.5f });
    g.setGradientFill ({ juce::Colour (0xfff4f4f0), head.getX(), head.getY(),
                         juce::Colour (0xff7d807a), head.getRight(), head.getBottom(), false });
    g.fillPath (headPath);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawEllipse (head, 0.8f);

    g.setColour (juce::Colour (0xff3b3d3a));
    for (auto turn : { 0.0f, juce::MathConstants<float>::halfPi })
    {
        juce::Path slot;
        // The slot is built around the origin so that it spins about its own middle before being
        // moved to the centre. The second turn of 90 degrees completes the cross.
        slot.addRoundedRectangle (-radius * 0.72f, -radius * 0.13f, radius * 1.44f, radius * 0.26f, radius * 0.1f);
        g.fillPath (slot, juce::AffineTransform::rotation (angle + turn).translated (centre));
    }

    // A soft specular spot toward the light.
    g.setGradientFill ({ juce::Colours::white.withAlpha (0.6f), centre.translated (-radius * 0.4f, -radius * 0.45f),
                         juce::Colours::white.withAlpha (0.0f), centre.translated (-radius * 0.4f + radius * 0.6f, -radius * 0.45f), true });
    // The spot's fade would run past the head, so it is filled within a disc of 0.85 of the
    // radius, clear of the rim.
    g.fillEllipse (head.reduced (radius * 0.15f));
}

juce::Path roundedBox (juce::Rectangle<float> area, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (area, corner);
    return p;
}

juce::Path disc (juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
    return p;
}

juce::Point<float> onDial (juce::Point<float> centre, float radius, float angleFromTop)
{
    return centre.getPointOnCircumference (radius, angleFromTop);
}

float knobAngle (int frame, int frames)
{
    const auto travel = juce::degreesToRadians (270.0f);
    // Dividing by one less than the frame count makes both ends of the travel real frames: of 129
    // frames, 0 is at -135 degrees, 64 upright and 128 at 135. A single frame stays at the start.
    const auto position = frames > 1 ? (float) frame / (float) (frames - 1) : 0.0f;
    return -travel * 0.5f + travel * position;
}
} // namespace resgen::artwork
