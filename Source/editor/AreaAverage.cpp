#include "AreaAverage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
/** Which source pixels each new pixel along one direction covers, and by how much: new pixel
    n takes source pixels first[n] … first[n] + count[n] − 1 with weights from weights[offset[n]],
    which add up to 1. */
struct Shares
{
    std::vector<int> first, count, offset;
    std::vector<float> weights;

    Shares (int oldSize, int newSize)
    {
        const double step = (double) oldSize / (double) newSize;
        for (int n = 0; n < newSize; ++n)
        {
            const double start = n * step, end = (n + 1) * step;
            const int last = std::min (oldSize, (int) std::ceil (end));
            first.push_back (-1);
            count.push_back (0);
            offset.push_back ((int) weights.size());
            for (int i = (int) std::floor (start); i < last; ++i)
                if (const double covered = std::min (end, i + 1.0) - std::max (start, (double) i); covered > 0.0)
                {
                    if (first.back() < 0)
                        first.back() = i;
                    ++count.back();
                    weights.push_back ((float) (covered / step));
                }
        }
    }

    /** The last source pixel new pixel n covers. */
    int last (int n) const { return first[(size_t) n] + count[(size_t) n] - 1; }
};

/** Four channels in the pixel's own byte order; premultiplied. */
struct alignas (16) Channels
{
    float v[4];
};

void addScaled (std::vector<Channels>& into, const std::vector<Channels>& row, float weight)
{
    for (size_t x = 0; x < into.size(); ++x)
        for (int c = 0; c < 4; ++c)
            into[x].v[c] += weight * row[x].v[c];
}
} // namespace

juce::Image areaAveraged (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width <= 0 || height <= 0)
        return {};
    if (width > source.getWidth() || height > source.getHeight())
        return source.rescaled (width, height, juce::Graphics::highResamplingQuality);

    const auto argb = source.convertedToFormat (juce::Image::ARGB);
    const Shares across (argb.getWidth(), width), down (argb.getHeight(), height);

    juce::Image result (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (argb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    // One source row at a time, reduced across, then added into the new rows it covers: as
    // the picture is never enlarged, a source row covers at most the new row being made and
    // the one after, so two rows of sums are all that is held.
    std::vector<Channels> reducedRow ((size_t) width), current ((size_t) width), next ((size_t) width);
    const auto toByte = [] (float v, int limit) { return (juce::uint8) std::min (limit, (int) (v + 0.5f)); };
    int made = 0; // the new row `current` sums

    for (int y = 0; y < argb.getHeight() && made < height; ++y)
    {
        const auto* pixels = in.getLinePointer (y);
        for (int x = 0; x < width; ++x)
        {
            Channels sum {};
            const float* weight = across.weights.data() + across.offset[(size_t) x];
            const auto* pixel = pixels + (size_t) across.first[(size_t) x] * 4;
            for (int k = 0; k < across.count[(size_t) x]; ++k, pixel += 4)
                for (int c = 0; c < 4; ++c)
                    sum.v[c] += weight[k] * (float) pixel[c];
            reducedRow[(size_t) x] = sum;
        }

        for (int n = made; n < std::min (height, made + 2); ++n)
            if (y >= down.first[(size_t) n] && y <= down.last (n))
                addScaled (n == made ? current : next, reducedRow,
                           down.weights[(size_t) (down.offset[(size_t) n] + y - down.first[(size_t) n])]);

        if (y == down.last (made))
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (made));
            for (int x = 0; x < width; ++x)
            {
                const auto& sum = current[(size_t) x];
                const auto alpha = toByte (sum.v[juce::PixelARGB::indexA], 255);
                // Premultiplied: no colour channel above the alpha, whatever the rounding did.
                line[x].setARGB (alpha, toByte (sum.v[juce::PixelARGB::indexR], alpha),
                                 toByte (sum.v[juce::PixelARGB::indexG], alpha), toByte (sum.v[juce::PixelARGB::indexB], alpha));
            }
            std::swap (current, next);
            std::fill (next.begin(), next.end(), Channels {});
            ++made;
        }
    }
    return result;
}
