#include "PictureStore.h"

#include "editor/AreaAverage.h"

#include "ResourceTable.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pictures
{
namespace
{
static_assert (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2
                   && juce::PixelARGB::indexA == 3,
               "rows are read straight into pixels laid out blue, green, red, alpha");

/** A PNG read one row at a time into premultiplied ARGB pixels, from bytes in memory. libpng
    reports errors by jumping back to the guarded call, which then fails. */
class PngRows
{
public:
    PngRows (const void* data, size_t size) : bytes (static_cast<const png_byte*> (data)), length (size)
    {
        png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        info = png != nullptr ? png_create_info_struct (png) : nullptr;
        if (info != nullptr)
        {
            png_set_read_fn (png, this, readCallback);
            valid = readHeader (png, info);
        }
    }

    ~PngRows() { png_destroy_read_struct (png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr, nullptr); }

    bool isValid() const noexcept { return valid; }
    int width() const noexcept { return valid ? (int) png_get_image_width (png, info) : 0; }

    /** Reads the next row into `width()` pixels; false once the data is broken. */
    bool readRow (juce::PixelARGB* destination)
    {
        // libpng writes blue, green, red, alpha: JUCE's pixel layout, premultiplied below.
        if (! valid || ! readRowGuarded (png, reinterpret_cast<png_bytep> (destination)))
            return valid = false;
        for (int x = width(); --x >= 0; ++destination)
            if (destination->getAlpha() != 0xff)
                destination->premultiply();
        return true;
    }

private:
    static void readCallback (png_structp png, png_bytep out, png_size_t count)
    {
        auto& self = *static_cast<PngRows*> (png_get_io_ptr (png));
        if (count > self.length - self.position)
        {
            png_error (png, "truncated");
            return;
        }
        std::memcpy (out, self.bytes + self.position, count);
        self.position += count;
    }

    // Only trivially destructible locals below: libpng leaves these by longjmp on an error.
    static bool readHeader (png_structp png, png_infop info)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;
        png_read_info (png, info);
        if (png_get_interlace_type (png, info) != PNG_INTERLACE_NONE)
            return false; // rows would come in several passes
        png_set_expand (png);
        png_set_strip_16 (png);
        png_set_gray_to_rgb (png);
        png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
        png_set_bgr (png);
        png_read_update_info (png, info);
        return png_get_rowbytes (png, info) == (png_size_t) png_get_image_width (png, info) * 4;
    }

    static bool readRowGuarded (png_structp png, png_bytep out)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;
        png_read_row (png, out, nullptr);
        return true;
    }

    const png_byte* bytes;
    size_t length, position = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool valid = false;
};

/** Width and height from a PNG's header, without decoding anything. */
bool readSize (const void* data, int size, int& width, int& height)
{
    static constexpr unsigned char signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    const auto* b = static_cast<const unsigned char*> (data);
    if (size < 24 || std::memcmp (b, signature, sizeof (signature)) != 0 || std::memcmp (b + 12, "IHDR", 4) != 0)
        return false;
    auto bigEndian = [b] (int at) { return (int) ((unsigned) b[at] << 24 | (unsigned) b[at + 1] << 16 | (unsigned) b[at + 2] << 8 | b[at + 3]); };
    width = bigEndian (16);
    height = bigEndian (20);
    return width > 0 && height > 0;
}

/** A full-size frame to read rows into; not cleared, as every row is read before it is used. */
juce::Image newFrame (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
}

/** Reads `rows` rows into the top of `image`; false when the data breaks or the thread must stop. */
bool readRows (PngRows& stream, juce::Image& image, int rows, juce::Thread* thread)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < rows; ++y)
        if ((thread != nullptr && thread->threadShouldExit())
            || ! stream.readRow (reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y))))
            return false;
    return true;
}

/** The frame resampled to `width` × `height`. Reduced by area averaging, so captions and
    markings stay as legible as the pixels allow at the smallest sizes. */
juce::Image resampled (const juce::Image& frame, int width, int height)
{
    if (frame.getWidth() == width && frame.getHeight() == height)
        return frame.createCopy();
    return areaAveraged (frame, width, height);
}

size_t bytesOf (const juce::Image& image)
{
    return image.isValid() ? (size_t) image.getWidth() * (size_t) image.getHeight() * 4 : 0;
}
} // namespace

/** One picture of the resource table and what has been decoded of it. */
struct Strip
{
    const void* data = nullptr;
    int size = 0, frames = 1, width = 0, frameHeight = 0;

    // Guarded by the store's lock.
    int targetWidth = 0;                  ///< the frame width on screen, 0 until first drawn
    std::vector<juce::Image> decoded;     ///< one per frame, at whatever width it was last decoded
    std::vector<int> requested;           ///< frames a paint is waiting for at targetWidth
    bool claimed = false;                 ///< a decoder is working on it
    unsigned int lastStep = 0;            ///< when a decoder last worked on it, to take turns

    // Only the decoder that has claimed the strip touches these.
    std::unique_ptr<PngRows> stream;
    int streamWidth = 0, nextFrame = 0;
    juce::Image streamFrame;              ///< full-size scratch frame the stream reads into

    int targetHeight() const { return std::max (1, juce::roundToInt ((double) frameHeight * targetWidth / width)); }
    bool isAtTarget (int index) const { return decoded[(size_t) index].getWidth() == targetWidth; }
    bool isComplete() const
    {
        return targetWidth <= 0 || std::all_of (decoded.begin(), decoded.end(), [this] (const auto& f) { return f.getWidth() == targetWidth; });
    }
};

class Decoder final : public juce::Thread
{
public:
    explicit Decoder (Store& s) : juce::Thread ("Driftcoil pics"), store (s) {}

    void run() override
    {
        // Below the message thread and the display server: the window must lay out, paint and
        // reach the screen while both decoders keep every core busy. (JUCE's thread priorities
        // change nothing for ordinary threads on Linux; a thread's own nice value does.)
       #if JUCE_LINUX
        setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 5);
       #endif

        while (! threadShouldExit())
        {
            if (auto* strip = store.claimWork())
            {
                const bool carryOn = store.decodeNextFrame (*strip, *this);
                {
                    const std::scoped_lock held (store.lock);
                    strip->claimed = false;
                }
                if (! carryOn)
                    return;
            }
            else
            {
                wait (-1);
            }
        }
    }

private:
    Store& store;
};

//==============================================================================
Store::Store() = default;

Store::~Store()
{
    cancelPendingUpdate();
    stopping = true;
    for (auto& d : decoders)
    {
        d->signalThreadShouldExit();
        d->notify();
    }
    // Each decoder looks at the request after every row, so this takes a row's time. Waiting
    // without a limit: a thread is never killed.
    for (auto& d : decoders)
        d->waitForThreadToExit (-1);
    decoders.clear();
}

Strip* Store::strip (const char* resourceName, int frames)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr || frames < 1)
        return nullptr;

    const std::scoped_lock held (lock);
    for (auto& s : strips)
        if (s->data == data && s->frames == frames)
            return s.get();

    int width = 0, height = 0;
    if (! readSize (data, size, width, height) || height < frames)
        return nullptr;
    auto s = std::make_unique<Strip>();
    s->data = data;
    s->size = size;
    s->frames = frames;
    s->width = width;
    s->frameHeight = height / frames;
    s->decoded.resize ((size_t) frames);
    strips.push_back (std::move (s));
    return strips.back().get();
}

juce::Image Store::frame (Strip& s, int index, int width, juce::Component* requester)
{
    index = juce::jlimit (0, s.frames - 1, index);
    width = juce::jlimit (1, s.width, width);
    juce::Image found;
    {
        const std::scoped_lock held (lock);
        found = s.decoded[(size_t) index];
        if (found.getWidth() == width)
            return found;

        if (s.targetWidth != width)
        {
            s.targetWidth = width;
            s.requested.clear();
        }
        if (std::find (s.requested.begin(), s.requested.end(), index) == s.requested.end())
            s.requested.push_back (index);
    }

    if (requester != nullptr
        && std::none_of (waiting.begin(), waiting.end(), [&] (const Waiting& w)
                         { return w.component == requester && w.strip == &s && w.index == index && w.width == width; }))
        waiting.push_back ({ requester, &s, index, width });

    if (decoders.empty())
    {
        // One per core the face can use: the first opening waits for the largest strip alone.
        for (int i = 0; i < 2; ++i)
        {
            decoders.push_back (std::make_unique<Decoder> (*this));
            decoders.back()->startThread (juce::Thread::Priority::normal);
        }
    }
    for (auto& d : decoders)
        d->notify();
    return found;
}

Strip* Store::claimWork()
{
    const std::scoped_lock held (lock);
    // Frames a paint waits for come before the rest, the strip with the most rows still to read
    // up to them first, so that the two decoders finish the face together; then the other
    // frames, the strip left longest first.
    auto rowsToRead = [] (const Strip& s)
    {
        const int last = *std::max_element (s.requested.begin(), s.requested.end());
        const int from = s.stream != nullptr && s.streamWidth == s.targetWidth ? s.nextFrame : 0;
        return (double) std::max (1, last + 1 - from) * s.frameHeight * s.width;
    };
    Strip* best = nullptr;
    double bestRows = 0.0;
    for (auto& s : strips)
    {
        if (s->claimed || s->isComplete())
            continue;
        const double rows = s->requested.empty() ? 0.0 : rowsToRead (*s);
        if (best == nullptr || rows > bestRows || (rows == bestRows && s->lastStep < best->lastStep))
        {
            best = s.get();
            bestRows = rows;
        }
    }
    if (best != nullptr)
    {
        best->claimed = true;
        best->lastStep = ++steps;
    }
    return best;
}

bool Store::decodeNextFrame (Strip& s, juce::Thread& thread)
{
    int width = 0, height = 0;
    {
        const std::scoped_lock held (lock);
        width = s.targetWidth;
        height = s.targetHeight();
    }

    // Only the claiming decoder writes the stream's fields, always under the lock, as the
    // store's other readers look at them.

    // A new size on screen reads the strip again from the top.
    if (s.stream == nullptr || s.streamWidth != width)
    {
        auto stream = std::make_unique<PngRows> (s.data, (size_t) s.size);
        const bool readable = stream->isValid() && stream->width() == s.width;
        auto scratch = readable && ! s.streamFrame.isValid() ? newFrame (s.width, s.frameHeight) : juce::Image();
        const std::scoped_lock held (lock);
        s.stream = readable ? std::move (stream) : nullptr;
        s.streamWidth = width;
        s.nextFrame = 0;
        if (scratch.isValid())
            s.streamFrame = std::move (scratch);
        if (! readable)
        {
            // Undecodable: shown as nothing, and never tried again.
            s.targetWidth = 0;
            s.requested.clear();
            return true;
        }
    }

    const int index = s.nextFrame;
    if (! readRows (*s.stream, s.streamFrame, s.frameHeight, &thread))
    {
        const std::scoped_lock held (lock);
        s.stream.reset();
        if (thread.threadShouldExit())
            return false;
        s.targetWidth = 0;
        s.requested.clear();
        return true;
    }

    // While a paint waits for frames further down, the frames passed on the way are left for
    // the next reading: resampling them now would delay the ones on show.
    bool needed = false;
    {
        const std::scoped_lock held (lock);
        needed = s.targetWidth == width && ! s.isAtTarget (index)
                 && (s.requested.empty() || std::find (s.requested.begin(), s.requested.end(), index) != s.requested.end());
    }
    if (needed)
    {
        auto picture = resampled (s.streamFrame, width, height);
        const std::scoped_lock held (lock);
        if (s.targetWidth == width)
        {
            s.decoded[(size_t) index] = std::move (picture);
            s.requested.erase (std::remove (s.requested.begin(), s.requested.end(), index), s.requested.end());
        }
    }

    {
        const std::scoped_lock held (lock);
        if (++s.nextFrame == s.frames || s.isComplete())
        {
            // Done: nothing of the full-size picture stays.
            s.stream.reset();
            s.streamFrame = {};
        }
    }
    if (needed && ! stopping)
        triggerAsyncUpdate();
    return true;
}

void Store::handleAsyncUpdate()
{
    // Only those whose frame has come: a repaint of the window costs the message thread far
    // more than the decoders take for a frame.
    std::vector<juce::Component*> arrived;
    {
        const std::scoped_lock held (lock);
        waiting.erase (std::remove_if (waiting.begin(), waiting.end(), [&] (const Waiting& w)
                                       {
                                           if (w.component == nullptr)
                                               return true;
                                           if (w.strip->decoded[(size_t) w.index].getWidth() != w.width && w.strip->targetWidth == w.width)
                                               return false;
                                           arrived.push_back (w.component.getComponent());
                                           return true;
                                       }),
                       waiting.end());
    }
    for (auto* component : arrived)
        component->repaint();
}

juce::Typeface::Ptr Store::typeface (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr)
        return nullptr;

    const std::scoped_lock held (lock);
    for (const auto& [font, face] : typefaces)
        if (font == data)
            return face;
    typefaces.emplace_back (data, juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
    return typefaces.back().second;
}

size_t Store::decodedBytes() const
{
    const std::scoped_lock held (lock);
    size_t total = 0;
    for (auto& s : strips)
    {
        for (auto& f : s->decoded)
            total += bytesOf (f);
        if (s->stream != nullptr)
            total += bytesOf (s->streamFrame);
    }
    return total;
}

bool Store::isDecoding() const
{
    const std::scoped_lock held (lock);
    return std::any_of (strips.begin(), strips.end(), [] (const auto& s) { return ! s->isComplete(); });
}

bool Store::hasDecoderThreads() const
{
    return std::any_of (decoders.begin(), decoders.end(), [] (const auto& d) { return d->isThreadRunning(); });
}

juce::Image Store::decodeFullSizeFrame (const Strip& s, int index)
{
    PngRows stream (s.data, (size_t) s.size);
    auto frame = newFrame (s.width, s.frameHeight);
    for (int i = 0; i <= juce::jlimit (0, s.frames - 1, index); ++i)
        if (! readRows (stream, frame, s.frameHeight, nullptr))
            return {};
    return frame;
}
Store::StripSize Store::sizeOf (const Strip& s) noexcept
{
    return { s.frames, s.width, s.frameHeight };
}
} // namespace pictures
