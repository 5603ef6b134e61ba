#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinket
{

namespace
{
    // Reads one descriptor with pread, so the position is ours alone and a
    // seek past the end is just a position that reads nothing.
    class DescriptorInputStream final : public juce::InputStream
    {
    public:
        DescriptorInputStream (int descriptorToOwn, juce::int64 sizeInBytes) noexcept
            : descriptor (descriptorToOwn), size (sizeInBytes)
        {
        }

        ~DescriptorInputStream() override { ::close (descriptor); }

        juce::int64 getTotalLength() override { return size; }

        bool isExhausted() override { return position >= size; }

        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jmax ((juce::int64) 0, newPosition);
            return true;
        }

        int read (void* destination, int maxBytes) override
        {
            if (maxBytes <= 0 || position >= size)
                return 0;

            auto* bytes = static_cast<char*> (destination);
            int done = 0;

            while (done < maxBytes)
            {
                const auto got = ::pread (descriptor, bytes + done, (size_t) (maxBytes - done), (off_t) (position + done));

                if (got < 0 && errno == EINTR)
                    continue;

                if (got <= 0)
                    break;

                done += (int) got;
            }

            position += done;
            return done;
        }

    private:
        const int descriptor;
        const juce::int64 size;
        juce::int64 position = 0;
    };
} // namespace

OpenedFile openRegularFile (const juce::File& file)
{
    OpenedFile opened;
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return opened;

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const auto descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (descriptor < 0)
    {
        opened.exists = errno != ENOENT && errno != ENOTDIR;
        return opened;
    }

    opened.exists = true;
    struct stat status {};

    if (::fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        ::close (descriptor);
        return opened;
    }

    // Regular files never block; reads go back to the ordinary blocking mode.
    ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);

    opened.stream = std::make_unique<DescriptorInputStream> (descriptor, (juce::int64) status.st_size);
    return opened;
}

} // namespace plinket
