// driftcoil-render as a user runs it: exit codes, messages, and never a half-written file.

#include "state/SafeXml.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** A path's bytes as the kernel sees them: names that are not UTF-8 cannot go through juce::String. */
std::string bytesOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

// Reads by raw descriptor because the path may hold bytes that juce::String cannot carry. A file
// that cannot be opened gives the same empty string as an empty file, so comparisons mean
// something only against text known not to be empty.
std::string contentsOf (const std::string& path)
{
    std::string text;
    // O_NONBLOCK lets the open return at once on a FIFO without a writer, where a plain read-only
    // open would wait for one.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK);
    char chunk[4096];
    // The loop ends at end of file (0) and on a read error (-1) alike, and is skipped entirely
    // when the open failed.
    for (ssize_t got; fd >= 0 && (got = ::read (fd, chunk, sizeof (chunk))) > 0;)
        text.append (chunk, (size_t) got);
    if (fd >= 0)
        ::close (fd);
    return text;
}

// Creates the file or truncates an existing one. The result is true only if a single write call
// took the whole text, so a short write counts as failure.
bool writeBytes (const std::string& path, const std::string& text)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written = fd >= 0 && ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
    if (fd >= 0)
        ::close (fd);
    return written;
}

// Gives each test an empty folder of its own and runs the tool there as a child process.
// googletest builds a new fixture object per test, so files and folder names are not shared
// between tests. The helpers below make inputs in that folder, and run() or runBytes() returns
// what the tool did with them.
struct RenderTool : ::testing::Test
{
    // Supplies an unused path in the temporary folder; SetUp then makes a folder, not a file, at
    // that path.
    juce::TemporaryFile scratch;
    juce::File folder;

    // A failed assertion here makes googletest skip the test body, so the tests may take the
    // folder for granted. TearDown still runs.
    void SetUp() override
    {
        folder = scratch.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    // Cleans up in two passes: entries with malformed names are removed through the C library,
    // then JUCE deletes the rest. The first pass looks at the names directly inside the folder and
    // no deeper, so a test that needs a malformed name must create it at this top level.
    void TearDown() override
    {
        // JUCE's folder walk crashes on a name that is not UTF-8, so those go first, by their bytes.
        if (auto* dir = ::opendir (bytesOf (folder).c_str()))
        {
            // The paths are collected first and removed after closedir, because what readdir
            // returns is unspecified for entries that change while the folder is being read.
            std::vector<std::string> odd;
            while (auto* entry = ::readdir (dir))
                if (! SafeXml::isWellFormedUtf8 (entry->d_name, std::strlen (entry->d_name)))
                    odd.push_back (bytesOf (folder) + "/" + entry->d_name);
            ::closedir (dir);
            // FTW_DEPTH visits a folder's contents before the folder itself, which remove() needs
            // since it takes only empty folders. FTW_PHYS keeps the walk from following symbolic
            // links out of the scratch folder. The 8 caps the folders nftw holds open at once, and
            // a non-zero result from remove() ends the walk.
            for (const auto& path : odd)
                ::nftw (path.c_str(), [] (const char* p, const struct stat*, int, FTW*) { return ::remove (p); },
                        8, FTW_DEPTH | FTW_PHYS);
        }
        folder.deleteRecursively();
    }

    struct Result
    {
        // The tool's own exit code, or -1 if no pipe could be made or a signal ended the run, as
        // after the kill at the deadline.
        int exitCode;
        juce::String output;
    };

    /** Runs the tool with these argument bytes (after --plugin), in `workingFolder` if given;
        stdout and stderr together, as a user sees them. A run that hangs is killed and fails. */
    Result runBytes (const std::vector<std::string>& args, const std::string& workingFolder = {})
    {
        // The test bundle comes first and the caller's arguments follow, so a test that hosts
        // another bundle passes a second --plugin and relies on the later one winning.
        std::vector<std::string> all { DRIFTCOIL_RENDER_TOOL, "--plugin", DRIFTCOIL_TEST_BUNDLE };
        all.insert (all.end(), args.begin(), args.end());
        // These pointers refer into the strings of `all`, so `all` must be complete before the
        // loop and stay unchanged until execv. Adding to it afterwards could move the strings and
        // leave the pointers dangling.
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back (a.data());
        // execv finds the end of the argument list by this null pointer.
        argv.push_back (nullptr);

        int pipeEnds[2];
        if (::pipe (pipeEnds) != 0)
        {
            ADD_FAILURE() << "no pipe";
            return { -1, {} };
        }
        // Everything that allocates is done before the fork. The child then makes only plain
        // system calls, because a lock held by another thread at the fork would stay locked in the
        // child for good.
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::dup2 (pipeEnds[1], STDOUT_FILENO);
            ::dup2 (pipeEnds[1], STDERR_FILENO);
            ::close (pipeEnds[0]);
            ::close (pipeEnds[1]);
            // The codes 126 and 127 mark a folder that could not be entered and a tool that could
            // not be started, apart from the 0, 1 and 2 the tests expect of the tool. _exit skips
            // the exit handlers and buffered output inherited from the test process.
            if (! workingFolder.empty() && ::chdir (workingFolder.c_str()) != 0)
                ::_exit (126);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
        ::close (pipeEnds[1]);

        // Only a guard against a run that never ends (a FIFO opened for reading blocks).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        std::string text;
        // Collects output until read reports end of file, which comes once no process holds the
        // pipe's write end any more. That is why the parent closes its own copy first: with it
        // open, the loop would run to the deadline even after the tool had exited.
        for (;;)
        {
            // Worked out afresh on each pass, so the 60 seconds cover the whole run. A tool that
            // keeps printing cannot extend them, and a poll interrupted by a signal resumes with
            // what is left.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
            pollfd readable { pipeEnds[0], POLLIN, 0 };
            // Once the time is used up poll is skipped, since a negative timeout would make it
            // wait without limit. The 0 used instead reads as a timeout below.
            const int ready = left.count() <= 0 ? 0 : ::poll (&readable, 1, (int) left.count());
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
            {
                ::kill (child, SIGKILL);
                // The output so far goes into the failure message to show where the run stuck.
                // Leaving the loop rather than returning lets the code below close the pipe and
                // reap the killed child.
                ADD_FAILURE() << "the run did not finish: " << text;
                break;
            }
            char chunk[4096];
            const auto got = ::read (pipeEnds[0], chunk, sizeof (chunk));
            if (got <= 0)
                break;
            text.append (chunk, (size_t) got);
        }
        ::close (pipeEnds[0]);
        // Waiting comes after the pipe is drained. In the other order, a tool that printed more
        // than the pipe holds would block on its write while the test waited for it to exit.
        int status = 0;
        ::waitpid (child, &status, 0);
        return { WIFEXITED (status) ? WEXITSTATUS (status) : -1, juce::String::fromUTF8 (text.data(), (int) text.size()) };
    }

    // The shorthand for arguments that are valid text: each is passed on as UTF-8 and the tool
    // runs in the test's own current folder. Malformed bytes have to go through runBytes directly.
    Result run (const juce::StringArray& args)
    {
        std::vector<std::string> bytes;
        for (const auto& a : args)
            bytes.push_back (a.toStdString());
        return runBytes (bytes);
    }

    // Writes half a second of a 440 Hz sine at amplitude 0.3, the same in every channel, as a
    // 24-bit WAV. The writer owns the released stream, and its destruction on return completes the
    // file before the caller hands it to the tool.
    juce::File writeTone (const juce::String& name, double rate, int channels)
    {
        auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned) channels, 24, {}, 0));
        // The cast applies before the division, so 44100.0 gives 44100 / 2 = 22050 samples. Tests
        // that check output lengths count on this figure.
        juce::AudioBuffer<float> tone (channels, (int) rate / 2);
        for (int n = 0; n < tone.getNumSamples(); ++n)
            for (int ch = 0; ch < channels; ++ch)
                tone.setSample (ch, n, 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) n / (float) rate));
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        return file;
    }

    /** A PCM WAV written by hand: its header claims `claimedBytes` of samples and the file holds
        `heldBytes` (a low ramp), right after the 44-byte header. */
    juce::File writeWav (const juce::String& name, int channels, int rate, int bits, juce::uint32 claimedBytes, int heldBytes)
    {
        // JUCE's writeInt and writeShort are little-endian, as RIFF requires. Nothing here checks
        // that the values make sense together, so a test can state any depth, rate or length it
        // likes.
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        // The RIFF size leaves out its own 8-byte chunk header: 4 bytes for WAVE, 24 for the fmt
        // chunk and 8 for the data chunk's header make 36, plus the samples. It follows the
        // claimed length, so both size fields agree even when the file holds less.
        out.writeInt ((int) (36 + claimedBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1); // PCM
        out.writeShort ((short) channels);
        out.writeInt (rate);
        out.writeInt (rate * channels * bits / 8);
        // Bytes per frame, without rounding up to whole bytes per sample: 2 channels of 12 bits
        // give 2 * 12 / 8 = 3.
        out.writeShort ((short) (channels * bits / 8));
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt ((int) claimedBytes);
        // Bytes stay between 0 and 63, so the most significant byte of a signed sample keeps it
        // positive and below half of full scale.
        for (int i = 0; i < heldBytes; ++i)
            out.writeByte ((char) (i % 64));
        auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
        return file;
    }

    /** An uncompressed AIFF at 48 kHz written by hand: `frames` frames of a low ramp. */
    juce::File writeAiff (const juce::String& name, int channels, int bits, int frames)
    {
        // Multiplied out before the division, so 1 frame of 1921 channels at 24 bits gives 46104 /
        // 8 = 5763 bytes.
        const int dataBytes = frames * channels * bits / 8;
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        // Counts what follows this field: 4 for AIFF, 8 + 18 for the COMM chunk, 8 for the SSND
        // header, 8 for its two leading fields, then the samples. All sizes are big-endian here,
        // unlike in writeWav.
        out.writeIntBigEndian (4 + 8 + 18 + 8 + 8 + dataBytes);
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        // The cast keeps the low 16 bits, so 65535 channels are stored as two 0xFF bytes and read
        // back as 65535 by a reader that treats the field as unsigned.
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian (frames);
        out.writeShortBigEndian ((short) bits);
        const unsigned char rate[10] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // 48000, 80-bit
        out.write (rate, sizeof (rate));
        out.write ("SSND", 4);
        // The chunk's length includes the offset and block size fields that stand before the
        // samples, hence the added 8.
        out.writeIntBigEndian (8 + dataBytes);
        out.writeIntBigEndian (0); // offset
        out.writeIntBigEndian (0); // block size
        for (int i = 0; i < dataBytes; ++i)
            out.writeByte ((char) (i % 64));
        auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
        return file;
    }

    // No process opens the other end, so a tool that opened this FIFO in blocking mode would hang
    // until runBytes kills it. The message tests therefore also show that the tool looks at the
    // file's type in time.
    juce::File makeFifo (const juce::String& name)
    {
        auto file = folder.getChildFile (name);
        EXPECT_EQ (::mkfifo (bytesOf (file).c_str(), 0644), 0);
        return file;
    }
};

TEST_F (RenderTool, RendersAFileAndTheDemo)
{
    auto input = writeTone ("in.wav", 44100.0, 1);
    auto output = folder.getChildFile ("out.wav");
    // The 100-sample blocks do not divide the 66150 samples expected below, so an output rounded
    // up to whole blocks would fail the length check.
    auto result = run ({ "--input", input.getFullPathName(), "--output", output.getFullPathName(),
                         "--set", "Mix=0.5", "--set", "Modulate=off", "--tail", "1", "--block", "100" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("Wrote")) << result.output;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
    ASSERT_NE (reader, nullptr);
    // The input has one channel, yet two are expected in the output.
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    // Half a second of input is 22050 samples and the one-second tail at the input's rate adds
    // 44100, 66150 in all.
    EXPECT_EQ (reader->lengthInSamples, 22050 + 44100);

    // Without --input the tool renders its demo, and --rate sets the output's sample rate since
    // there is no input to take it from.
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
        // The enclosing block exists for the writer's lifetime: it is destroyed, and the file
        // completed, before the tool reads the click.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (click.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        juce::AudioBuffer<float> audio (2, 4800);
        audio.clear();
        audio.setSample (0, 100, 0.8f);
        audio.setSample (1, 100, 0.8f);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // Renders the click fully wet with the extra options and returns the level of the tail in
    // decibels. Each call overwrites the same wet.wav, so results are compared as levels, not as
    // files.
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
        // An unreadable output reports the same floor as silence, which fails the -80 dB checks
        // instead of crashing on a null reader.
        if (reader == nullptr)
            return -200.0f;
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        // Measures the left channel from sample 9600 to 57600, that is 0.2 to 1.2 seconds. The
        // input ends at sample 4800, so no dry signal falls inside, and the input plus the
        // two-second tail is 100800 samples long, so the window fits.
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
    // Without this check the comparison of name and index would also pass if the tool ignored --ir
    // and played the default both times.
    EXPECT_NE (byName, fresh);
    EXPECT_FLOAT_EQ (byName, byIndex);

    // The Response parameter takes its step numbers and its names, in any case.
    EXPECT_FLOAT_EQ (tailLevel ({ "--set", "Response=5" }), byIndex);
    // The spaces around the name and its mixed case must not matter.
    EXPECT_FLOAT_EQ (tailLevel ({ "--set", "Response= space ECHO ii " }), byName);
}

TEST_F (RenderTool, BadInputFailsWithOneLineAndLeavesNoOutput)
{
    auto tone = writeTone ("tone.wav", 48000.0, 2);
    auto notAudio = folder.getChildFile ("text.wav");
    notAudio.replaceWithText ("this is not audio");
    auto deepState = folder.getChildFile ("deep.preset");
    // One root and 200000 unclosed elements inside it. The expected message names the depth limit,
    // so the refusal has to come from counting levels rather than from the missing end tags.
    deepState.replaceWithText ("<op>" + juce::String::repeatedString ("<a>", 200000));
    auto notABundle = folder.getChildFile ("Fake.vst3");
    notABundle.createDirectory();
    // Headers written by hand: one claims 400 MB over 9.6 KB of samples, one a single frame
    // more than the file holds, one a depth the reader cannot decode, two rates no plug-in runs at.
    auto bloated = writeWav ("bloated.wav", 2, 48000, 16, 400000000, 9600);
    // A frame is 2 channels of 2 bytes, so 9604 claimed bytes are 2401 frames while 9600 held
    // bytes are 2400.
    auto oneFrameShort = writeWav ("short.wav", 2, 48000, 16, 9604, 9600);
    auto twelveBit = writeWav ("twelve.wav", 2, 48000, 12, 9600, 9600);
    auto oneHertz = writeWav ("slow.wav", 1, 1, 16, 2, 2);
    auto tenMegahertz = writeWav ("fast.wav", 2, 10000000, 16, 9600, 9600);
    // A frame wider than JUCE's readers' buffer (5,760 bytes) kept them busy for ever.
    auto wideWav = writeWav ("wide.wav", 1441, 8000, 32, 1441 * 4, 1441 * 4);
    auto wideAiff = writeAiff ("wide.aiff", 1921, 24, 1);
    auto widestAiff = writeAiff ("widest.aiff", 65535, 8, 1);
    auto fifo = makeFifo ("pipe");
    auto foreignState = folder.getChildFile ("foreign.preset");
    foreignState.replaceWithText ("<settings Mix=\"1\"/>");
    auto otherCaseState = folder.getChildFile ("shouting.preset");
    // Differs from an accepted state in the root tag's capitals alone, so its refusal shows that
    // the tag is matched exactly.
    otherCaseState.replaceWithText ("<OP SelectedIR=\"5\"><PARAM id=\"Mix\" value=\"1.0\"/></OP>");

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* message;
    };
    // Numbers past any int are chosen to look valid if cut to 32 bits: 4294967301 is 2^32 + 5 and
    // would become response 5, and 4294967808 is 2^32 + 512 and would become a block size of 512.
    // Messages are matched as substrings, so several quote the figures the tool must have
    // computed, such as 9644 bytes for 44 of header and 9600 of samples.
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
        { "response index past any int", { "--input", tone.getFullPathName(), "--ir", "4294967301" }, "between 0 and 37, got 4294967301" },
        { "block size with trailing junk", { "--input", tone.getFullPathName(), "--block", "512-1" }, "not a number (--block)" },
        { "block size past any int", { "--input", tone.getFullPathName(), "--block", "4294967808" }, "from 1 to 8192" },
        { "tail with trailing junk", { "--input", tone.getFullPathName(), "--tail", "1e" }, "not a number (--tail)" },
        { "tail with an exponent past any int", { "--input", tone.getFullPathName(), "--tail", "1e8000000000" }, "not a number (--tail)" },
        { "value with an exponent past any int", { "--input", tone.getFullPathName(), "--set", "Drive=1e-8000000000" }, "not a number" },
        { "header claiming 400 MB", { "--input", bloated.getFullPathName() }, "claims 100000000 samples of 2 channels but holds 9644 bytes" },
        { "header claiming one frame too many", { "--input", oneFrameShort.getFullPathName() }, "claims 2401 samples" },
        { "12-bit samples", { "--input", twelveBit.getFullPathName() }, "unsupported bit depth 12" },
        { "a WAV frame of 5,764 bytes", { "--input", wideWav.getFullPathName() },
          "input file has too many channels: 1441 of 32 bits, at most 1440 at that depth" },
        { "an AIFF frame of 5,763 bytes", { "--input", wideAiff.getFullPathName() }, "too many channels: 1921 of 24 bits" },
        { "the most channels a header can state", { "--input", widestAiff.getFullPathName() }, "too many channels: 65535 of 8 bits" },
        { "a response step past the last", { "--input", tone.getFullPathName(), "--set", "Response=38" },
          "'Response' takes a step from 0 to 37 or a name such as \"" },
        { "a response name the bank lacks", { "--input", tone.getFullPathName(), "--set", "Response=HR-99" }, "takes a step" },
        { "a response step that is not whole", { "--input", tone.getFullPathName(), "--set", "Response=5.0" }, "takes a step" },
        { "input at 1 Hz", { "--input", oneHertz.getFullPathName() }, "input sample rate 1 Hz lies outside 8000 to 384000 Hz" },
        { "input at 10 MHz, even given --rate", { "--input", tenMegahertz.getFullPathName(), "--rate", "48000" }, "10000000 Hz lies outside" },
        { "FIFO as input", { "--input", fifo.getFullPathName() }, "input is a FIFO, not a regular file" },
        { "folder as input", { "--input", notABundle.getFullPathName() }, "input is a folder" },
        { "device as input", { "--input", "/dev/zero" }, "input is a device" },
        { "FIFO as state", { "--input", tone.getFullPathName(), "--state", fifo.getFullPathName() }, "is a FIFO, not a regular file" },
        { "endless device as state", { "--input", tone.getFullPathName(), "--state", "/dev/zero" }, "is a device, not a regular file" },
        { "state of another plug-in", { "--input", tone.getFullPathName(), "--state", foreignState.getFullPathName() }, "did not take the state" },
        { "state whose tag differs in case", { "--input", tone.getFullPathName(), "--state", otherCaseState.getFullPathName() }, "did not take the state" },
    };

    auto output = folder.getChildFile ("out.wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Restored before every case, so that a run which truncated, replaced or deleted the
        // target shows up in that case and not in a later one.
        output.replaceWithText ("previous result");
        auto args = c.args;
        args.addArray ({ "--output", output.getFullPathName() });
        auto result = run (args);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.startsWith ("driftcoil-render: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // Exit code 2 marks a usage mistake. Every other failure must fit on a single line,
        // counted after trim() has removed the final line break.
        if (result.exitCode != 2) // a usage mistake adds the help text
        {
            EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1) << result.output;
        }
        EXPECT_EQ (output.loadFileAsString(), "previous result");
        // Looks for leftovers of the temporary file a render is written to before it is renamed to
        // its target.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
    }
}

TEST_F (RenderTool, HonestFilesAndStatesAtTheEdgesAreTaken)
{
    // The length check leaves a file that holds what it claims alone, down to the last frame,
    // at the lowest and the highest rate.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    struct Case
    {
        juce::File input;
        int samples;
    };
    // The expected frames are the data bytes over the frame size: 16000 / 4 = 4000 and 57600 / 3 =
    // 19200. The wide frames are 1440 * 4 and 1920 * 3 bytes, both exactly 5760, one channel below
    // the widths refused in the test above.
    const Case cases[] = {
        { writeWav ("low.wav", 2, 8000, 16, 16000, 16000), 4000 },
        { writeWav ("high.wav", 1, 384000, 24, 57600, 57600), 19200 },
        // The widest frames JUCE's readers take: 5,760 bytes.
        { writeWav ("wide.wav", 1440, 8000, 32, 1440 * 4 * 8, 1440 * 4 * 8), 8 },
        { writeAiff ("wide.aiff", 1920, 24, 8), 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getFileName());
        auto output = folder.getChildFile ("out.wav");
        // With no tail the output must be exactly as long as the input, so a dropped last frame
        // would be noticed.
        auto result = run ({ "--input", c.input.getFullPathName(), "--output", output.getFullPathName(), "--tail", "0" });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.samples);
    }

    // A state the plug-in takes is applied, not merely accepted: it renders what the same
    // settings given as options render. A shipped preset is taken too.
    auto tone = writeTone ("tone.wav", 48000.0, 2);
    // Returns the whole output file, so the comparisons below are byte for byte and rely on the
    // tool rendering the same settings identically each time.
    auto render = [&] (const juce::String& name, juce::StringArray extra)
    {
        auto output = folder.getChildFile (name);
        juce::StringArray args { "--input", tone.getFullPathName(), "--output", output.getFullPathName(), "--tail", "1" };
        args.addArray (extra);
        auto result = run (args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        juce::MemoryBlock bytes;
        output.loadFileAsData (bytes);
        return bytes;
    };
    auto state = folder.getChildFile ("echo.preset");
    state.replaceWithText ("<op SelectedIR=\"5\"><PARAM id=\"Mix\" value=\"1.0\"/></op>");
    const auto fromState = render ("state.wav", { "--state", state.getFullPathName() });
    // Two missing outputs would compare equal as empty blocks; the size check rules that out
    // before the equality is tested.
    EXPECT_GT (fromState.getSize(), 48000u);
    EXPECT_EQ (fromState, render ("options.wav", { "--ir", "5", "--set", "Mix=1" }));
    // Shows that the state changes the sound at all; otherwise a state and options that were both
    // ignored would pass the line above.
    EXPECT_NE (fromState, render ("fresh.wav", {}));
    // It takes every state the plug-in takes, as the plug-in reads it: an index written with a
    // leading zero, a preset name too long to keep (emptied), an attribute it does not know
    // (dropped). An index that is not an exact whole number of the bank is the plug-in's to
    // ignore, not the renderer's to refuse.
    struct Taken
    {
        const char* what;
        // The opening tag without its closing bracket; the loop adds that, the Mix parameter and
        // the end tag.
        juce::String root;
        bool soundsAsResponse5;
    };
    const Taken taken[] = {
        { "an index with a leading zero", "<op SelectedIR=\"05\"", true },
        { "a 300-byte preset name", "<op SelectedIR=\"5\" presetName=\"" + juce::String::repeatedString ("n", 300) + "\"", true },
        { "an unknown attribute", "<op SelectedIR=\"5\" colour=\"red\"", true },
        { "an index past any int", "<op SelectedIR=\"4294967301\"", false },
        { "an index with trailing letters", "<op SelectedIR=\"12abc\"", false },
        { "a hexadecimal index", "<op SelectedIR=\"0x10\"", false },
        { "a fractional index", "<op SelectedIR=\"7.9\"", false },
    };
    for (const auto& t : taken)
    {
        SCOPED_TRACE (t.what);
        auto file = folder.getChildFile ("taken.preset");
        file.replaceWithText (t.root + "><PARAM id=\"Mix\" value=\"1.0\"/></op>");
        const auto rendered = render ("taken.wav", { "--state", file.getFullPathName() });
        EXPECT_GT (rendered.getSize(), 48000u);
        // For the other entries the test asks only that the run succeeds and writes audio; which
        // response then plays is left unchecked.
        if (t.soundsAsResponse5)
        {
            EXPECT_EQ (rendered, fromState);
        }
    }

    const auto preset = juce::File (DRIFTCOIL_FACTORY_PRESETS_DIR).getChildFile ("Classic Spring.preset");
    ASSERT_TRUE (preset.existsAsFile());
    EXPECT_GT (render ("preset.wav", { "--state", preset.getFullPathName() }).getSize(), 48000u);
}

TEST_F (RenderTool, ReplacesNothingButARegularFileItDoesNotRead)
{
    auto input = writeTone ("in.wav", 48000.0, 2);
    // Snapshots of the input and, further down, of the plug-in's binary are taken before any run,
    // to prove afterwards that no refused run altered them.
    const auto original = contentsOf (bytesOf (input));
    auto state = folder.getChildFile ("mine.preset");
    state.replaceWithText ("<op/>");
    auto emptyFolder = folder.getChildFile ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory());
    auto fifo = makeFifo ("pipe.wav");
    auto symlink = folder.getChildFile ("link.wav");
    // The leading :: is needed because the local variable of the same name hides the function.
    ASSERT_EQ (::symlink (bytesOf (input).c_str(), bytesOf (symlink).c_str()), 0);
    // A hard link is a second name for the same file with no link to resolve, so comparing
    // resolved paths cannot reveal it; the files' identity has to be compared.
    auto hardLink = folder.getChildFile ("hard.wav");
    ASSERT_EQ (::link (bytesOf (input).c_str(), bytesOf (hardLink).c_str()), 0);
    // Another spelling of the input's path; the folder exists, so the kernel resolves it too.
    const auto roundabout = bytesOf (emptyFolder) + "/../in.wav";
    // The plug-in hosted is a copy, so a write that got through harms only the copy.
    auto bundle = folder.getChildFile ("copy/Driftcoil.vst3");
    ASSERT_TRUE (bundle.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (DRIFTCOIL_TEST_BUNDLE).copyDirectoryTo (bundle));
    // The folder name ties this test to a bundle built for x86-64 Linux; on another architecture
    // the assertion on the binary below stops it.
    const auto binaries = bundle.getChildFile ("Contents/x86_64-linux");
    auto binary = binaries.findChildFiles (juce::File::findFiles, false, "*.so").getFirst();
    ASSERT_TRUE (binary.existsAsFile());
    const auto originalBinary = contentsOf (bytesOf (binary));
    auto binaryLink = folder.getChildFile ("plugin.wav");
    ASSERT_EQ (::symlink (bytesOf (binary).c_str(), bytesOf (binaryLink).c_str()), 0);
    auto bundleLink = folder.getChildFile ("bundle-link");
    ASSERT_EQ (::symlink (bytesOf (bundle).c_str(), bytesOf (bundleLink).c_str()), 0);

    struct Case
    {
        const char* what;
        std::string output;
        const char* message;
    };
    // The wording also fixes which check speaks first: the bundle itself is reported as a folder,
    // not as lying inside the plug-in. The path through the bundle link is built by cutting the
    // folder's path and one slash from the binary's, which leaves the bare file name.
    const Case cases[] = {
        { "an empty folder", bytesOf (emptyFolder), "output is a folder" },
        { "a FIFO", bytesOf (fifo), "output is a FIFO" },
        { "the input", bytesOf (input), "output and input are the same file" },
        { "a symbolic link to the input", bytesOf (symlink), "output and input are the same file" },
        { "a hard link to the input", bytesOf (hardLink), "output and input are the same file" },
        { "the input spelled another way", roundabout, "output and input are the same file" },
        { "the state file", bytesOf (state), "output and state are the same file" },
        { "the plug-in's binary", bytesOf (binary), "output lies inside the plug-in it hosts" },
        { "a new file inside the plug-in", bytesOf (bundle) + "/Contents/render.wav", "output lies inside the plug-in it hosts" },
        { "the binary through a link to the bundle", bytesOf (bundleLink) + "/Contents/x86_64-linux/" + bytesOf (binary).substr (bytesOf (binaries).size() + 1),
          "output lies inside the plug-in it hosts" },
        { "a link to the plug-in's binary", bytesOf (binaryLink), "output is a file of the plug-in it hosts" },
        { "the plug-in's bundle", bytesOf (bundle), "output is a folder" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every run reads the same input and state and hosts the copied bundle through the second
        // --plugin, so only the output path differs between cases.
        auto result = runBytes ({ "--plugin", bytesOf (bundle), "--input", bytesOf (input), "--state", bytesOf (state),
                                  "--output", c.output, "--tail", "0" });
        // These refusals are failures of the run, exit code 1, not usage mistakes, so no help text
        // follows the one line.
        EXPECT_EQ (result.exitCode, 1) << result.output;
        EXPECT_TRUE (result.output.startsWith ("driftcoil-render: " + juce::String (c.message))) << result.output;
        EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1) << result.output;
    }

    struct stat info {};
    EXPECT_TRUE (::stat (bytesOf (emptyFolder).c_str(), &info) == 0 && S_ISDIR (info.st_mode));
    // lstat looks at the entry itself. A rename over the link would have put a regular file in its
    // place, which stat, following links, could not tell from an intact link to a regular file.
    EXPECT_TRUE (::lstat (bytesOf (fifo).c_str(), &info) == 0 && S_ISFIFO (info.st_mode));
    EXPECT_TRUE (::lstat (bytesOf (symlink).c_str(), &info) == 0 && S_ISLNK (info.st_mode));
    EXPECT_EQ (contentsOf (bytesOf (input)), original);
    EXPECT_EQ (state.loadFileAsString(), "<op/>");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
    EXPECT_FALSE (bundle.getChildFile ("Contents/render.wav").exists());
    EXPECT_TRUE (::lstat (bytesOf (binaryLink).c_str(), &info) == 0 && S_ISLNK (info.st_mode));
    EXPECT_EQ (contentsOf (bytesOf (binary)), originalBinary);
    // The copy still loads and renders.
    auto output = folder.getChildFile ("out.wav");
    auto result = runBytes ({ "--plugin", bytesOf (bundle), "--input", bytesOf (input), "--output", bytesOf (output), "--tail", "0" });
    EXPECT_EQ (result.exitCode, 0) << result.output;
}

TEST_F (RenderTool, WritesNamesUpToTheFileSystemsLimit)
{
    // The render is written beside its target under a short name of its own and renamed: a
    // name made from the target's passed the limit for targets of 243 bytes and more.
    auto input = writeTone ("in.wav", 48000.0, 2);
    // The last value is the usual Linux limit of 255 bytes for one name; ".wav" takes 4 of them,
    // so 251 letters precede it.
    for (const int length : { 243, 250, 255 })
    {
        SCOPED_TRACE (length);
        auto output = folder.getChildFile (juce::String::repeatedString ("r", length - 4) + ".wav");
        auto result = run ({ "--input", input.getFullPathName(), "--output", output.getFullPathName(), "--tail", "0" });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (output.existsAsFile());
        // More than the 44 bytes of a plain WAV header, so a file without samples would not pass.
        EXPECT_GT (output.getSize(), 44);
    }

    // One byte more is the file system's refusal, in one line, and leaves nothing behind.
    auto tooLong = folder.getChildFile (juce::String::repeatedString ("r", 252) + ".wav");
    auto result = run ({ "--input", input.getFullPathName(), "--output", tooLong.getFullPathName(), "--tail", "0" });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.output.startsWith ("driftcoil-render: cannot write to ")) << result.output;
    // The ending is the C library's text for ENAMETOOLONG, so the tool has to pass on the system's
    // reason. The name has 252 + 4 = 256 bytes.
    EXPECT_TRUE (result.output.trim().endsWith ("File name too long")) << result.output;
    EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1) << result.output;
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
}

TEST_F (RenderTool, RefusesPathsThatAreNotUtf8)
{
    // JUCE stops decoding a path at its first malformed byte, so such a path names another file:
    // an output written that way was deleted again by the final rename.
    const auto oddName = bytesOf (folder) + "/r\xe0sultat.wav";
    ASSERT_TRUE (writeBytes (oddName, "previous result"));
    auto tone = writeTone ("tone.wav", 48000.0, 2);
    auto output = folder.getChildFile ("out.wav");
    for (const std::string option : { "--input", "--output", "--state", "--plugin" })
    {
        SCOPED_TRACE (option);
        std::vector<std::string> args { "--input", bytesOf (tone), "--output", bytesOf (output) };
        // Appended after the valid paths, so --input and --output occur twice and the malformed
        // one comes last. For --output this also puts an existing file at risk, which the content
        // check below covers.
        args.insert (args.end(), { option, oddName });
        auto result = runBytes (args);
        EXPECT_EQ (result.exitCode, 2);
        // Compared in full rather than by substring: although the exit code is 2, no help text may
        // follow this message.
        EXPECT_EQ (result.output.trim(), "driftcoil-render: the " + juce::String (option) + " path is not valid UTF-8");
        EXPECT_EQ (contentsOf (oddName), "previous result");
        EXPECT_FALSE (output.exists());
    }

    // Nor does any other argument reach the parser as malformed text (JUCE would overrun the
    // buffer it copies such text into).
    auto setting = runBytes ({ "--input", bytesOf (tone), "--output", bytesOf (output), "--set", "Mix=0.5\x89\xcf" });
    EXPECT_EQ (setting.exitCode, 2);
    EXPECT_TRUE (setting.output.trim().startsWith ("driftcoil-render: argument ")) << setting.output;
    EXPECT_TRUE (setting.output.trim().endsWith (" is not valid UTF-8")) << setting.output;
    EXPECT_FALSE (setting.output.trim().containsChar ('\n')) << setting.output;
    EXPECT_FALSE (output.exists());

    // A relative path takes on the current folder's bytes.
    const auto oddFolder = bytesOf (folder) + "/d\xe0ssier";
    ASSERT_EQ (::mkdir (oddFolder.c_str(), 0755), 0);
    // The argument "out.wav" is itself valid; only joining it to the working folder gives a
    // malformed path, so checking the arguments alone would let it through.
    auto result = runBytes ({ "--input", bytesOf (tone), "--output", "out.wav" }, oddFolder);
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (result.output.contains ("current folder's path is not valid UTF-8")) << result.output;
    // Asks the kernel by raw bytes, since juce::File would look at a different path. TearDown's
    // first pass then removes this folder.
    EXPECT_NE (::access ((oddFolder + "/out.wav").c_str(), F_OK), 0);
}
} // namespace
