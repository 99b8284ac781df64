// A player's own impulse response: what is refused and how, and how the file and the bank's
// "Response" share the choice.

#include "support/ProcessorHarness.h"
#include "engine/ResponseFile.h"
#include "engine/Rates.h"
#include "state/StateKeys.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
/** A WAV file's bytes: a header claiming `frames` frames of `channels` × `bits`, then `dataBytes` bytes. */
juce::MemoryBlock wavBytes (int channels, int bits, juce::uint32 claimedDataBytes, size_t dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt (48000 * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) claimedDataBytes);
    out.writeRepeatedByte (0x11, dataBytes);
    return out.getMemoryBlock();
}

juce::File scratch (const juce::String& name)
{
    // A folder per process, removed at its end: the suite's tests run side by side.
    struct Folder
    {
        Folder()
        {
            char path[] = "/tmp/driftcoil-response-files-XXXXXX";
            if (::mkdtemp (path) != nullptr)
                file = juce::File (path);
        }
        ~Folder() { file.deleteRecursively(); }
        juce::File file;
    };
    static const Folder folder;
    return folder.file.getChildFile (name);
}

juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
{
    auto file = scratch (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

juce::String stateText (AudioPluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block.toBase64Encoding();
}
} // namespace

/* A refused file changes nothing, and says why in one line. */
TEST (ResponseFiles, ARefusedFileChangesNothingAndSaysWhy)
{
    auto fifo = scratch ("fifo.wav");
    fifo.getParentDirectory().createDirectory();
    fifo.deleteFile();
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const struct
    {
        const char* what;
        juce::File file;
        const char* says;
    } cases[] = {
        { "text", write ("notes.wav", juce::MemoryBlock ("just some words", 15)), "notes.wav: not an audio file" },
        { "a truncated header", write ("cut.wav", juce::MemoryBlock ("RIFF\x10\0\0\0WAVEfm", 14)), "cut.wav: not an audio file" },
        { "8 channels", write ("eight.wav", wavBytes (8, 16, 1600, 1600)), "eight.wav: 8 channels: use mono, stereo or four-channel true stereo" },
        { "no frames", write ("empty.wav", wavBytes (2, 16, 0, 0)), "empty.wav: the audio in it cannot be read" },
        { "a FIFO", fifo, "cannot read fifo.wav: not a regular file" },
        { "a 1 GB size field", write ("huge.wav", wavBytes (2, 24, 1u << 30, 600)), "huge.wav: cut short" },
        { "a file that is not there", scratch ("gone.wav"), "cannot read gone.wav: it is not there" },
    };

    ProcessorHarness h;
    h.prepare (48000.0);
    const auto before = stateText (*h.processor);
    const int playing = h->requestedResponse();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto choice = h->loadResponseFile (c.file);
        EXPECT_TRUE (choice.problem.startsWith (c.says)) << choice.problem;
        EXPECT_FALSE (choice.problem.containsChar ('\n'));
        EXPECT_EQ (stateText (*h.processor), before);
        EXPECT_EQ (h->requestedResponse(), playing);
        EXPECT_EQ (h->responseFile(), nullptr);
    }
    fifo.deleteFile();
}

/* While the file plays, "Response" names the built-in that plays once it is let go; moving the
   parameter lets it go (it stays in the state) and choosing its entry brings it back. */
TEST (ResponseFiles, TheFileAndTheResponseParameterShareTheChoice)
{
    juce::AudioBuffer<float> response (2, 24000);
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < response.getNumSamples(); ++n)
            response.setSample (ch, n, 0.2f * (random.nextFloat() - 0.5f) * std::exp (-(float) n / 6000.0f));
    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream, 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }
    const auto file = write ("own response.wav", bytes);

    ProcessorHarness h;
    h.prepare (48000.0);
    h->selectResponse (7);
    const auto choice = h->loadResponseFile (file);
    ASSERT_TRUE (choice.problem.isEmpty()) << choice.problem;
    EXPECT_TRUE (choice.notice.isEmpty());
    ASSERT_NE (h->responseFile(), nullptr);
    EXPECT_EQ (h->responseFile()->name, "own response.wav");
    EXPECT_TRUE (h->responseFilePlays());
    EXPECT_GE (h->requestedResponse(), 38);
    EXPECT_EQ (juce::roundToInt (h->responseParam->convertFrom0to1 (h->responseParam->getValue())), 7);

    // Automation (any thread; recorded on the message thread).
    h.set ("Response", 12.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (h->requestedResponse(), 12);
    EXPECT_FALSE (h->responseFilePlays());
    ASSERT_NE (h->responseFile(), nullptr);
    EXPECT_EQ ((int) h->parameters.state[StateKeys::selectedIr], 12);

    ASSERT_TRUE (h->playResponseFile());
    EXPECT_TRUE (h->responseFilePlays());
    EXPECT_GE (h->requestedResponse(), 38);

    // The list's built-in entries let it go too, even the one "Response" already names.
    h->selectResponse (12);
    EXPECT_FALSE (h->responseFilePlays());
    EXPECT_EQ (h->requestedResponse(), 12);
}

/* Kept audio is checked as a file is: what load() keeps decodes; anything else does not. */
TEST (ResponseFiles, KeptAudioDecodesAndNothingElseDoes)
{
    const auto file = write ("short.wav", wavBytes (1, 16, 9600, 9600));
    const auto loaded = ResponseFiles::load (file);
    ASSERT_NE (loaded.file, nullptr) << loaded.problem;
    const auto decoded = ResponseFiles::decode (loaded.file->audio);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->samples.getNumChannels(), 2); // mono plays on both sides
    EXPECT_EQ (decoded->samples.getNumSamples(), 4800);
    EXPECT_EQ (decoded->sampleRate, 48000.0);
    // Lossless: the 16-bit samples come back exactly.
    EXPECT_EQ (decoded->samples.getSample (0, 100), (float) 0x1111 / 32768.0f);
    EXPECT_EQ (decoded->samples.getSample (1, 100), decoded->samples.getSample (0, 100));

    EXPECT_FALSE (ResponseFiles::isPlayable (juce::MemoryBlock ("fLaC nonsense", 13)));
    EXPECT_FALSE (ResponseFiles::decode (juce::MemoryBlock()).has_value());
    EXPECT_FALSE (ResponseFiles::isPlayable (wavBytes (2, 16, 48000u * 4 * 11, 48000u * 4 * 11))) << "longer than a file keeps";
}

/* The reference level is the bank's: the median energy of its responses, within a decibel. */
TEST (ResponseFiles, TheReferenceLevelIsTheBanksMedian)
{
    ProcessorHarness h;
    std::vector<double> energies;
    for (const auto& ir : h->impulseResponses)
    {
        auto prepared = PreparedResponse::from (ir, 44100.0);
        ASSERT_TRUE (prepared.has_value());
        const double gain = ResponseFiles::levelFor (prepared->samples, prepared->count, 44100.0);
        energies.push_back (ResponseFiles::referenceEnergy / (gain * gain));
    }
    std::sort (energies.begin(), energies.end());
    const double median = 0.5 * (energies[18] + energies[19]);
    EXPECT_LT (std::abs (10.0 * std::log10 (median / ResponseFiles::referenceEnergy)), 1.0);
}
