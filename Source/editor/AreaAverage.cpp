#include "AreaAverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
/** One source pixel's share of a new pixel. */
struct Share
{
    int index;
    float weight;
};

/** For each of `newSize` pixels along one direction, the source pixels it covers and their
    shares, which add up to 1. */
std::vector<std::vector<Share>> sharesAlong (int oldSize, int newSize)
{
    std::vector<std::vector<Share>> shares ((std::size_t) newSize);
    const double step = (double) oldSize / (double) newSize;

    for (int n = 0; n < newSize; ++n)
    {
        const double start = n * step, end = (n + 1) * step;
        const int last = std::min (oldSize, (int) std::ceil (end));
        for (int i = (int) std::floor (start); i < last; ++i)
            if (const double covered = std::min (end, i + 1.0) - std::max (start, (double) i); covered > 0.0)
                shares[(std::size_t) n].push_back ({ i, (float) (covered / step) });
    }
    return shares;
}

using Channels = std::array<float, 4>;
} // namespace

juce::Image areaAveraged (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width <= 0 || height <= 0)
        return {};
    if (width > source.getWidth() || height > source.getHeight())
        return source.rescaled (width, height, juce::Graphics::highResamplingQuality);

    const auto argb = source.convertedToFormat (juce::Image::ARGB);
    const int oldHeight = argb.getHeight();
    const auto across = sharesAlong (argb.getWidth(), width);
    const auto down = sharesAlong (oldHeight, height);

    // Rows first: every source row reduced to the new width.
    std::vector<Channels> rows ((std::size_t) width * (std::size_t) oldHeight);
    {
        const juce::Image::BitmapData in (argb, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < oldHeight; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                Channels sum {};
                for (const auto& share : across[(std::size_t) x])
                {
                    const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (share.index, y));
                    sum[0] += share.weight * (float) pixel->getAlpha();
                    sum[1] += share.weight * (float) pixel->getRed();
                    sum[2] += share.weight * (float) pixel->getGreen();
                    sum[3] += share.weight * (float) pixel->getBlue();
                }
                rows[(std::size_t) y * (std::size_t) width + (std::size_t) x] = sum;
            }
        }
    }

    // Then the columns of the reduced rows.
    juce::Image result (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    std::vector<Channels> line ((std::size_t) width);
    const auto toByte = [] (float v, float limit) { return (juce::uint8) juce::jlimit (0.0f, limit, std::round (v)); };

    for (int y = 0; y < height; ++y)
    {
        std::fill (line.begin(), line.end(), Channels {});
        for (const auto& share : down[(std::size_t) y])
        {
            const auto* row = rows.data() + (std::size_t) share.index * (std::size_t) width;
            for (std::size_t x = 0; x < line.size(); ++x)
                for (std::size_t c = 0; c < 4; ++c)
                    line[x][c] += share.weight * row[x][c];
        }

        for (int x = 0; x < width; ++x)
        {
            const auto& sum = line[(std::size_t) x];
            const auto alpha = toByte (sum[0], 255.0f);
            // Premultiplied: no colour channel above the alpha, whatever the rounding did.
            reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y))
                ->setARGB (alpha, toByte (sum[1], alpha), toByte (sum[2], alpha), toByte (sum[3], alpha));
        }
    }
    return result;
}
