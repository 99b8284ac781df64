// driftcoil-render as a user runs it: exit codes, messages, and never a half-written file.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
struct RenderTool : ::testing::Test
{
    juce::TemporaryFile scratch;
    juce::File folder;

    void SetUp() override
    {
        folder = scratch.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    struct Result
    {
        int exitCode;
        juce::String output;
    };

    Result run (juce::StringArray args)
    {
        args.insert (0, DRIFTCOIL_RENDER_TOOL);
        args.insert (1, "--plugin");
        args.insert (2, DRIFTCOIL_TEST_BUNDLE);
        juce::ChildProcess process;
        EXPECT_TRUE (process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return { (int) process.getExitCode(), text };
    }

    juce::File writeTone (const juce::String& name, double rate, int channels)
    {
        auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned) channels, 24, {}, 0));
        juce::AudioBuffer<float> tone (channels, (int) rate / 2);
        for (int n = 0; n < tone.getNumSamples(); ++n)
            for (int ch = 0; ch < channels; ++ch)
                tone.setSample (ch, n, 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) n / (float) rate));
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        return file;
    }
};

TEST_F (RenderTool, RendersAFileAndTheDemo)
{
    auto input = writeTone ("in.wav", 44100.0, 1);
    auto output = folder.getChildFile ("out.wav");
    auto result = run ({ "--input", input.getFullPathName(), "--output", output.getFullPathName(),
                         "--set", "Mix=0.5", "--set", "Modulate=off", "--tail", "1", "--block", "100" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("Wrote")) << result.output;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 22050 + 44100);

    auto demo = folder.getChildFile ("demo.wav");
    result = run ({ "--output", demo.getFullPathName(), "--rate", "96000", "--tail", "0.5" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    reader.reset (formats.createReaderFor (demo));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 96000.0);
}

TEST_F (RenderTool, SelectingAResponseThroughTheHostStateMakesTheReverbAudible)
{
    // A click, then silence: what follows the click is the reverb alone.
    auto click = folder.getChildFile ("click.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (click.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        juce::AudioBuffer<float> audio (2, 4800);
        audio.clear();
        audio.setSample (0, 100, 0.8f);
        audio.setSample (1, 100, 0.8f);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    auto tailLevel = [&] (juce::StringArray extra)
    {
        auto output = folder.getChildFile ("wet.wav");
        juce::StringArray args { "--input", click.getFullPathName(), "--output", output.getFullPathName(), "--set", "Mix=1", "--tail", "2" };
        args.addArray (extra);
        auto result = run (args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
        if (reader == nullptr)
            return -200.0f;
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return juce::Decibels::gainToDecibels (audio.getRMSLevel (0, 9600, 48000), -200.0f);
    };

    // A fresh instance already plays its default response, HR-12; another one is picked by
    // name or by index alike.
    const float fresh = tailLevel ({});
    EXPECT_GT (fresh, -80.0f); // a dry render lies below −90 dB here
    EXPECT_FLOAT_EQ (tailLevel ({ "--ir", "HR-12" }), fresh);
    const float byName = tailLevel ({ "--ir", "Space Echo II" });
    const float byIndex = tailLevel ({ "--ir", "5" });
    EXPECT_GT (byName, -80.0f);
    EXPECT_NE (byName, fresh);
    EXPECT_FLOAT_EQ (byName, byIndex);
}

TEST_F (RenderTool, BadInputFailsWithOneLineAndLeavesNoOutput)
{
    auto tone = writeTone ("tone.wav", 48000.0, 2);
    auto notAudio = folder.getChildFile ("text.wav");
    notAudio.replaceWithText ("this is not audio");
    auto deepState = folder.getChildFile ("deep.preset");
    deepState.replaceWithText ("<op>" + juce::String::repeatedString ("<a>", 200000));
    auto notABundle = folder.getChildFile ("Fake.vst3");
    notABundle.createDirectory();

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* message;
    };
    const Case cases[] = {
        { "missing input", { "--input", folder.getChildFile ("nope.wav").getFullPathName() }, "not found" },
        { "undecodable input", { "--input", notAudio.getFullPathName() }, "cannot decode" },
        { "unknown parameter", { "--input", tone.getFullPathName(), "--set", "Wetness=1" }, "unknown parameter" },
        { "out-of-range value", { "--input", tone.getFullPathName(), "--set", "Mix=1.5" }, "'Mix' must lie between 0 and 1, got 1.5" },
        // The ends come from the hosted plug-in's own conversion, even where it shows "Off".
        { "beyond a skewed range", { "--input", tone.getFullPathName(), "--set", "Lowpass=30000" }, "between 20 and 20000" },
        { "far below a range", { "--input", tone.getFullPathName(), "--set", "Drive=-1e30" }, "between 1 and 50" },
        { "not a number", { "--input", tone.getFullPathName(), "--set", "Drive=loud" }, "not a number" },
        { "bad switch", { "--input", tone.getFullPathName(), "--set", "HiFi=maybe" }, "switch" },
        { "bundle that does not load", { "--input", tone.getFullPathName(), "--plugin", notABundle.getFullPathName() }, "VST3" },
        { "unknown option", { "--input", tone.getFullPathName(), "--loud" }, "unknown option" },
        { "unknown response", { "--input", tone.getFullPathName(), "--ir", "Plate 9000" }, "unknown impulse response" },
        { "deeply nested state", { "--input", tone.getFullPathName(), "--state", deepState.getFullPathName() }, "nested deeper than 32" },
        { "response index out of range", { "--input", tone.getFullPathName(), "--ir", "38" }, "between 0 and 37" },
    };

    auto output = folder.getChildFile ("out.wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        output.replaceWithText ("previous result");
        auto args = c.args;
        args.addArray ({ "--output", output.getFullPathName() });
        auto result = run (args);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.startsWith ("driftcoil-render: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        EXPECT_EQ (output.loadFileAsString(), "previous result");
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
    }
}
} // namespace
