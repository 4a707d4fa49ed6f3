// Peak memory of one call: how far the resident set rises above what was
// resident before it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace hvbench {

namespace detail {

#if defined(__linux__)
// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), or -1.
inline std::int64_t statusBytes(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long long kilobytes = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            std::sscanf(line + length + 1, "%lld", &kilobytes);
    std::fclose(status);
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

// Takes, untouched, the free heap chunks of 128 KiB or more that the parent
// left (trimmed, so not resident), so that the call's large blocks are
// mapped afresh instead of reusing them, where calloc would clear them whole
// at once. Blocks that come mapped instead are returned at once.
inline void takeFreeHeapChunks()
{
    constexpr std::size_t kSmallest = 128 * 1024;
    for (std::size_t size = mallinfo2().fordblks; size >= kSmallest;) {
        void* block = std::malloc(size);
        // The heap lies below the program break, mapped blocks elsewhere.
        const bool inHeap = block != nullptr && static_cast<char*>(block) < static_cast<char*>(sbrk(0));
        if (!inHeap) {
            std::free(block);
            size /= 2;
        }
    }
}
#endif

} // namespace detail

// Runs call in a child process (a copy of this one, its inputs resident)
// and returns the rise of the child's resident set during the call: its
// high-water mark, reset just before, less its resident set then. In the
// child, every block of 128 KiB or more is mapped afresh and returned at
// once (glibc's mmap threshold fixed there), as in a process whose heap has
// no spare memory, so that memory freed earlier cannot hide the call's
// own. -1 where that cannot be measured (not Linux, no /proc).
template <class Call>
std::int64_t peakBytesOf(Call&& call)
{
#if defined(__linux__)
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        close(channel[0]);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
        detail::takeFreeHeapChunks();
        std::int64_t rise = -1;
        if (std::FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", reset); // resets the high-water mark to the resident set
            std::fclose(reset);
            const std::int64_t before = detail::statusBytes("VmRSS");
            call();
            const std::int64_t peak = detail::statusBytes("VmHWM");
            if (before >= 0 && peak >= 0)
                rise = peak - before;
        }
        const ssize_t written = write(channel[1], &rise, sizeof rise);
        _exit(written == sizeof rise ? 0 : 1);
    }
    close(channel[1]);
    std::int64_t rise = -1;
    if (read(channel[0], &rise, sizeof rise) != sizeof rise)
        rise = -1;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? rise : -1;
#else
    (void)call;
    return -1;
#endif
}

} // namespace hvbench
