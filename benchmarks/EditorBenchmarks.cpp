#include <benchmark/benchmark.h>

#include "PluginEditor.h"
#include "ResourceTable.h"
#include "editor/AreaAverage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor's cost on the message thread: opening it (building every control and decoding
// the pictures, then painting the first frame), opening it again while the pictures are
// still cached, and one display refresh with the meters and clip lights moving.

namespace
{
/** Builds the editor and paints its first frame at the default width, as a window would. */
void openAndPaint (AudioPluginAudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    juce::Image frame (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false);
    juce::Graphics g (frame);
    editor->paintEntireComponent (g, true);
    benchmark::DoNotOptimize (frame.getPixelAt (10, 10));
}

void BM_EditorFirstOpening (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    for (auto _ : state)
    {
        // A process that has never shown the face: the host creates the processor and opens
        // the window a moment later (state.range (0) ms). The first frame is painted with
        // whatever pictures have arrived; the rest follow from the decoders.
        state.PauseTiming();
        juce::ImageCache::releaseUnusedImages();
        auto processor = std::make_unique<AudioPluginAudioProcessor>(); // too large for the stack
        juce::Thread::sleep ((int) state.range (0));
        state.ResumeTiming();
        openAndPaint (*processor);
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }

    // What the face's pictures take once decoded for a window at the default width.
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    juce::Image frame (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false);
    juce::Graphics g (frame);
    editor->paintEntireComponent (g, true);
    while (processor->facePictures->isDecoding())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    state.counters["decoded_MB"] = (double) processor->facePictures->decodedBytes() / (1024.0 * 1024.0);
}
BENCHMARK (BM_EditorFirstOpening)->Unit (benchmark::kMillisecond)->Iterations (3)->Arg (0)->Arg (2000);

void BM_EditorReopening (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    openAndPaint (*processor); // pictures now cached, as after a first opening
    for (auto _ : state)
        openAndPaint (*processor);
}
BENCHMARK (BM_EditorReopening)->Unit (benchmark::kMillisecond)->Iterations (10);

/** One display refresh of the areas that move. Kept out of line so that a profiler can count it alone. */
[[gnu::noinline]] void paintRefresh (juce::Component& editor, juce::Image& frame, const juce::RectangleList<int>& dirty)
{
    juce::Graphics g (frame);
    g.reduceClipRegion (dirty);
    editor.paintEntireComponent (g, true);
    benchmark::DoNotOptimize (frame.getPixelAt (100, 500));
}

void BM_EditorMeterRefresh (benchmark::State& state)
{
    // One display refresh at the default width: the meters and clip lights repaint their
    // areas, and the background behind them is drawn scaled.
    const juce::ScopedJuceInitialiser_GUI gui;
    auto owner = std::make_unique<AudioPluginAudioProcessor>();
    auto& processor = *owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    juce::Image frame (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false);

    auto* window = editor->getChildComponent (0);
    juce::RectangleList<int> dirty;
    for (auto* child : window->getChildren())
        if (dynamic_cast<GainMeter*> (child) != nullptr || dynamic_cast<Clip*> (child) != nullptr)
            dirty.add (editor->getLocalArea (child, child->getLocalBounds()).expanded (1));

    {
        juce::Graphics g (frame); // the first frame, which scales the background
        editor->paintEntireComponent (g, true);
    }
    float level = 0.0f;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (auto _ : state)
    {
        level = level < -30.0f ? 1.0f : level - 0.7f; // moving and clipping now and then
        for (auto* meterLevel : { &processor.inputLevelLeft, &processor.inputLevelRight, &processor.outputLevelLeft, &processor.outputLevelRight })
            meterLevel->store (level);

        paintRefresh (*editor, frame, dirty);
    }
    // The display refreshes the meters 100 times a second, every 10 ms.
    const double millisecondsPerRefresh = (juce::Time::getMillisecondCounterHiRes() - start) / (double) state.iterations();
    state.counters["percent_of_core"] = 100.0 * millisecondsPerRefresh / 10.0;
}
BENCHMARK (BM_EditorMeterRefresh)->Unit (benchmark::kMicrosecond);
} // namespace

/** The face's background (1826 × 1018) reduced to the 1527-pixel window, as a first opening
    at that size does before it can show anything. */
void BM_AreaAverageBackground (benchmark::State& state)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("background_png", size);
    const auto background = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    for (auto _ : state)
        benchmark::DoNotOptimize (areaAveraged (background, 1527, 851));
}
BENCHMARK (BM_AreaAverageBackground)->Unit (benchmark::kMillisecond);
