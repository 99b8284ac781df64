// The picture store: frames decoded only when asked for, kept at the size they are shown at,
// and decoders that stop at once when the store goes.

#include "editor/AreaAverage.h"
#include "editor/FilmStrip.h"
#include "support/ProcessProbe.h"

#include <gtest/gtest.h>

namespace
{
/** Waits (at most 20 s) until the store has decoded everything asked of it. */
void waitUntilDecoded (pictures::Store& store)
{
    for (int i = 0; i < 2000 && store.isDecoding(); ++i)
        juce::Thread::sleep (10);
}

TEST (FilmStrips, NothingIsDecodedUntilAFrameIsAskedFor)
{
    pictures::Store store;
    auto* strip = store.strip ("main_slider_png", 129);
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (store.strip ("main_slider_png", 129), strip); // one record per picture
    EXPECT_EQ (store.strip ("no_such_png", 1), nullptr);
    EXPECT_EQ (store.strip ("helveticawebfont_ttf", 1), nullptr); // not a picture
    EXPECT_EQ (store.decodedBytes(), 0u);
    EXPECT_FALSE (store.isDecoding());
    EXPECT_FALSE (store.hasDecoderThreads());
}

TEST (FilmStrips, FramesAreKeptAtTheSizeOnScreenAndMatchTheFullSizeFrames)
{
    pictures::Store store;
    auto* strip = store.strip ("small_slider3_png", 129);
    ASSERT_NE (strip, nullptr);

    // At half size: every frame of the strip at 58 × 58 (115 × 58 / 115, rounded), nothing else.
    EXPECT_FALSE (store.frame (*strip, 100, 58, nullptr).isValid());
    EXPECT_TRUE (store.hasDecoderThreads());
    waitUntilDecoded (store);
    EXPECT_EQ (store.decodedBytes(), 129u * 58u * 58u * 4u);

    const FilmStrip reference ("small_slider3_png", 129);
    for (const int index : { 0, 64, 100, 128 })
    {
        const auto frame = store.frame (*strip, index, 58, nullptr);
        ASSERT_EQ (frame.getBounds(), juce::Rectangle<int> (0, 0, 58, 58)) << index;
        const auto expected = areaAveraged (reference.fullSizeFrame (index), 58, 58);
        int worst = 0;
        for (int y = 0; y < 58; ++y)
            for (int x = 0; x < 58; ++x)
            {
                const auto a = frame.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
            }
        EXPECT_LE (worst, 1) << index;
    }

    // A new size replaces the frames; until one arrives the old one is handed out.
    EXPECT_EQ (store.frame (*strip, 7, 40, nullptr).getWidth(), 58);
    waitUntilDecoded (store);
    EXPECT_EQ (store.frame (*strip, 7, 40, nullptr).getWidth(), 40);
    EXPECT_EQ (store.decodedBytes(), 129u * 40u * 40u * 4u);
}

TEST (FilmStrips, DestroyingTheStoreWhileItDecodesJoinsItsThreadsAtOnce)
{
    const int before = processProbe::threadsNamed (processProbe::pictureDecoderName);
    for (const int delayMs : { 0, 5, 40 })
    {
        auto store = std::make_unique<pictures::Store>();
        auto* strip = store->strip ("main_slider_png", 129);
        ASSERT_NE (strip, nullptr);
        // The last frame at full size: the whole 61 MB strip to read, far longer than the wait.
        store->frame (*strip, 128, 345, nullptr);
        juce::Thread::sleep (delayMs);
        EXPECT_TRUE (store->isDecoding()) << delayMs;
        // A thread takes its name as it starts.
        for (int i = 0; i < 2000 && processProbe::threadsNamed (processProbe::pictureDecoderName) < before + 2; ++i)
            juce::Thread::sleep (1);
        EXPECT_EQ (processProbe::threadsNamed (processProbe::pictureDecoderName), before + 2) << delayMs;

        store.reset(); // a killed thread would end the process here
        EXPECT_EQ (processProbe::threadsNamedOnceSettled (processProbe::pictureDecoderName, before), before) << delayMs;
    }
}
} // namespace
